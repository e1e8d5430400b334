/*
 * Runs verifyInstallerSignature over a table of installer bytes, signature and publisher
 * certificate, and compares the verdicts. The signers are made first and form two families: one
 * below the accepted publisher, with a direct signer and one behind an intermediate, and one below
 * a stranger. The rows vary who signed, what was signed and which certificate is accepted, and a
 * failure names its row.
 */
#include <gtest/gtest.h>

#include "upgrader/InstallerSignature.h"
#include "upgrader/tests/support/TestPublisher.h"

namespace {

using upgrader::SignatureCheck;
using upgradertest::Signer;

TEST(InstallerSignatureTest, OnlyTheAcceptedPublisherStartsAnInstaller) {
    const Signer publisher = Signer::authority("Zivra Test Publisher");
    const Signer installerSigner = Signer::issuedBy(publisher, "Zivra Installer");
    const Signer middle = Signer::issuedBy(publisher, "Zivra Middle", true);
    const Signer deepSigner = Signer::issuedBy(middle, "Zivra Deep Installer");
    const Signer stranger = Signer::authority("Someone Else");
    // Bears the same name as the accepted signer, so only the issuer can tell the two apart.
    const Signer strangersSigner = Signer::issuedBy(stranger, "Zivra Installer");
    // The explicit length keeps the zero byte: 1 + 19 + 1 + 9 = 30, where a plain literal would
    // end after 20. The escape stands alone because the E after it is a hex digit and would join
    // it.
    const std::string installer = std::string(
        "\x7f"
        "ELF installer bytes\0with zero",
        30);
    struct Case {
        const char* what;
        std::string content;
        std::string signature;
        std::string publisherPem;
        SignatureCheck expected;
    };
    const Case cases[] = {
        {"issued by the publisher", installer, installerSigner.sign(installer), publisher.certificatePem(),
         SignatureCheck::Valid},
        {"the pinned signer itself", installer, installerSigner.sign(installer),
         installerSigner.certificatePem(), SignatureCheck::Valid},
        {"through an intermediate it carries", installer, deepSigner.sign(installer, &middle),
         publisher.certificatePem(), SignatureCheck::Valid},
        {"broken chain", installer, deepSigner.sign(installer), publisher.certificatePem(),
         SignatureCheck::WrongSigner},
        {"another publisher", installer, strangersSigner.sign(installer), publisher.certificatePem(),
         SignatureCheck::WrongSigner},
        {"self-signed stranger", installer, stranger.sign(installer), publisher.certificatePem(),
         SignatureCheck::WrongSigner},
        {"changed installer", installer + "x", installerSigner.sign(installer), publisher.certificatePem(),
         SignatureCheck::BadSignature},
        {"no signature", installer, "", publisher.certificatePem(), SignatureCheck::NoSignature},
        {"garbage signature", installer, "not a signature", publisher.certificatePem(),
         SignatureCheck::NoSignature},
        {"no publisher", installer, installerSigner.sign(installer), "", SignatureCheck::NoPublisher},
        {"unreadable publisher", installer, installerSigner.sign(installer),
         "-----BEGIN CERTIFICATE-----\nxx\n", SignatureCheck::NoPublisher},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(c.expected,
                  upgrader::verifyInstallerSignature(c.content, c.signature, c.publisherPem, reason))
            << c.what << ": " << reason;
        // A reason is due for Valid as well as for a refusal.
        EXPECT_FALSE(reason.empty());
    }
}

}  // namespace
