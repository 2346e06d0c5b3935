// Body encryption of the stand-in provider: what an encrypted session adds
// to every request and reply, by body size.
#include "BenchMain.h"
#include "CspCore.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void EncryptBody(benchmark::State &state)
{
    const vorn::csp::TBodyCipher cipher(vorn::csp::NewSessionKey());
    std::vector<std::uint8_t> body(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        cipher.Encrypt(body.data(), body.size());
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(EncryptBody)->Arg(33)->Arg(1024)->Arg(64 * 1024)->Arg(4 * 1024 * 1024);

} // namespace

int main(int argc, char **argv)
{
    vorn::bench::TSideBySideReporter reporter;
    return vorn::bench::RunBenchmarks(argc, argv, reporter);
}
