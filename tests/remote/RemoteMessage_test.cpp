// The message steps: checksum markers, idempotence and the checks that
// catch a body changed on its way.
#include "CompressUtils.h"
#include "ConnectionInformation.h"
#include "CryptoOperator.h"
#include "CryptoTestKit.h"
#include "RemoteExceptions.h"
#include "RemoteMessage.h"
#include "TextUtils.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vorn;

// Follows one message through compression and back. The step appends a bar, the letter z and the
// checksum to whatever the header already holds, so PIN becomes PIN|z38404390.
TEST(RemoteMessageSteps, CompressionMarksTheHeaderWithTheChecksum)
{
    TRemoteMessage message;
    message.Header = "PIN";
    message.Body = "abc";
    CompressRemoteMessage(message);
    EXPECT_EQ(message.Header, "PIN|z38404390");
    EXPECT_TRUE(message.IsCompressed);
    EXPECT_EQ(message.UncompressedSize, 3);
    // These two bytes open a zlib stream written at the best compression level.
    EXPECT_TRUE(message.Body.startsWith("\x78\xDA"));

    // IsCompressed is what stops the second call. Without that check the stream would be
    // compressed again and the header would get a second marker.
    CompressRemoteMessage(message); // already done: nothing changes
    EXPECT_EQ(message.Header, "PIN|z38404390");

    DecompressRemoteMessage(message);
    EXPECT_EQ(message.Body, "abc");
    EXPECT_FALSE(message.IsCompressed);
    EXPECT_EQ(message.UncompressedSize, 0);
    // Undoing the step resets the flag and the size but keeps the checksum in the record.
    EXPECT_EQ(message.CompressCRC, 38404390u);
}

TEST(RemoteMessageSteps, EmptyBodyCompressesToTheStreamOfNothing)
{
    TRemoteMessage message;
    CompressRemoteMessage(message);
    EXPECT_EQ(message.Header, "|z0");
    // A zlib stream of no data still has a two-byte header, a two-byte empty block and a four-byte
    // check value, 8 bytes in all.
    EXPECT_EQ(message.Body.size(), 8);
    EXPECT_EQ(message.UncompressedSize, 0);
    DecompressRemoteMessage(message);
    EXPECT_TRUE(message.Body.isEmpty());
}

// A record undone by the program that transformed it still carries its own
// checksum: a body replaced on the way fails it, and the record keeps the
// replacement with its flag still set.
TEST(RemoteMessageSteps, AReplacedBodyFailsTheChecksum)
{
    TCryptoOperator crypto;
    TConnectionInformation session; // no encryption: the body stays readable
    // One row per step. Flag is a pointer to member, so the same loop body can test IsCompressed
    // for one row and IsCrypted for the other.
    struct TCase {
        const char *Step;
        std::function<void(TRemoteMessage &)> Do, Undo;
        QByteArray Replacement;
        QString Text;
        bool TRemoteMessage::*Flag;
    };
    // The replacement for compression is itself a valid stream, so it inflates without trouble and
    // fails at the checksum, not with EZlibError. The encryption row can use plain text because
    // this session leaves bodies as they are.
    const TCase cases[] = {
        {"compression", CompressRemoteMessage, DecompressRemoteMessage, CompressAnsiString("replaced"),
         QString::fromUtf8("CRC Ошибка сжатия"), &TRemoteMessage::IsCompressed},
        {"encryption", [&](TRemoteMessage &m) { CryptRemoteMessage(m, crypto, session); },
         [&](TRemoteMessage &m) { DecryptRemoteMessage(m, crypto, session); }, "replaced",
         QString::fromUtf8("CRC Ошибка шифрования"), &TRemoteMessage::IsCrypted},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Step);
        TRemoteMessage message;
        message.Body = "original";
        c.Do(message);
        message.Body = c.Replacement;
        try {
            c.Undo(message);
            ADD_FAILURE();
        } catch (const Errors::UnknownException &error) {
            EXPECT_EQ(error.Code, 206);
            EXPECT_EQ(error.Message, c.Text);
        }
        // For the compression row this is the inflated text, so the body has already been
        // overwritten when the checksum is compared.
        EXPECT_EQ(message.Body, "replaced");
        EXPECT_TRUE(message.*c.Flag);
    }
}

TEST(RemoteMessageSteps, ReplyRecordsAreNotChecked)
{
    // The flag is set by hand, so no step of this program has stored a checksum in the record. The
    // z1 and t2 in the header are made-up numbers, and the body is accepted in spite of them.
    TRemoteMessage reply; // a transport's reply carries no checksums
    reply.IsCompressed = true;
    reply.Header = "|z1|t2";
    reply.Body = CompressAnsiString("rows");
    DecompressRemoteMessage(reply);
    EXPECT_EQ(reply.Body, "rows");
}

TEST(RemoteMessageSteps, ACutStreamRaisesInsteadOfGivingAnEmptyBody)
{
    TRemoteMessage reply;
    reply.IsCompressed = true;
    // Ten bytes keep the start of the stream but lose its end, so inflating can begin and cannot
    // finish.
    reply.Body = CompressAnsiString(QByteArray(1000, 'x')).left(10);
    EXPECT_THROW(DecompressRemoteMessage(reply), EZlibError);
}

TEST(RemoteMessageSteps, EncryptionOffStillFlagsAndMarksTheRequest)
{
    TCryptoOperator crypto;
    TConnectionInformation session; // password logon: no encryption
    TRemoteMessage message;
    message.Header = "PIN";
    message.Body = "abc";
    CryptRemoteMessage(message, crypto, session);
    EXPECT_TRUE(message.IsCrypted);
    EXPECT_EQ(message.Body, "abc");
    // The number equals the one the compression test expects for the same three bytes: both steps
    // use the same checksum, and here the body was not changed before it was taken.
    EXPECT_EQ(message.Header, "PIN|t38404390");
    DecryptRemoteMessage(message, crypto, session);
    EXPECT_FALSE(message.IsCrypted);
    EXPECT_EQ(message.Body, "abc");
}

TEST(RemoteMessageSteps, NestedEncryptionIsRefusedAndChangesNothing)
{
    TCryptoOperator crypto;
    TConnectionInformation session;
    TRemoteMessage message;
    message.Header = "PIN";
    message.Body = "abc";
    const test::TLogCapture log;
    // Makes the step believe a crypto call is already running. It has to be reset below, or later
    // encryption calls would be refused as well.
    SetInCryptoCall(true);
    try {
        CryptRemoteMessage(message, crypto, session);
        ADD_FAILURE();
    } catch (const Errors::UnknownException &error) {
        EXPECT_EQ(error.Code, 202);
    }
    SetInCryptoCall(false);
    EXPECT_FALSE(message.IsCrypted);
    EXPECT_EQ(message.Header, "PIN");
    EXPECT_EQ(message.Body, "abc");
    // The refused step still writes its timing pair; a step with nothing to do writes none.
    EXPECT_EQ(log.Matching({"Start ", "CryptRemoteMessage"}).size(), 1);
    EXPECT_EQ(log.Matching({"Stop  ", "CryptRemoteMessage"}).size(), 1);
    // The refused step left IsCrypted false, so there is nothing to undo and the call returns
    // without logging.
    DecryptRemoteMessage(message, crypto, session);
    EXPECT_TRUE(log.Matching({"DecryptRemoteMessage"}).isEmpty());
}

TEST(RemoteMessageSteps, AProviderFailureNeverSendsAnEmptyBody)
{
    TCryptoOperator crypto; // no provider loaded
    TConnectionInformation session;
    // Connect type 0 together with a nonzero context and key makes the step really try to encrypt,
    // unlike the default session used above. With no provider loaded the attempt fails, and the
    // exception must leave the body as it was.
    session.ConnectType = 0;
    session.ProviderContext = 1;
    session.SessionKey = 1;
    TRemoteMessage message;
    message.Body = "rows please";
    EXPECT_THROW(CryptRemoteMessage(message, crypto, session), Errors::UnknownException);
    EXPECT_FALSE(message.IsCrypted);
    EXPECT_EQ(message.Body, "rows please");

    TRemoteMessage reply;
    reply.IsCrypted = true;
    reply.Body = "garbled";
    EXPECT_THROW(DecryptRemoteMessage(reply, crypto, session), Errors::UnknownException);
}
