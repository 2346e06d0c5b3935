// The key containers of the stand-in provider: one file per container in
// the folder named by the setting "Containers" of the provider's key in the
// user's settings (the data folder's "csp" by default), private to the user.
// A container's file is named by the SHA-256 of its name, never by the name
// itself, so that no container name can reach outside the folder.
#pragma once

#include "CspCore.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace vorn::csp {

// The folder of the containers, created (mode 0700) when missing.
QString ContainerFolder();

// The file that holds the named container.
QString ContainerPath(const QByteArray &name);

// Each returns 0 or the provider's error code.
std::uint32_t CreateContainer(const QByteArray &name);
std::uint32_t DeleteContainer(const QByteArray &name);
bool ContainerExists(const QByteArray &name);

// The key-exchange key pair of a container; null when it has none (error
// NTE_NO_KEY) or when its file is open to other users than its owner
// (NTE_PERM): a secret key others may read is not used.
TEvpKey LoadContainerKey(const QByteArray &name, std::uint32_t *error = nullptr);
std::uint32_t StoreContainerKey(const QByteArray &name, EVP_PKEY *key);

} // namespace vorn::csp
