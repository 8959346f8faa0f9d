// Installer signature check against small PE images signed at test time with
// a throw-away CA.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/installer.h"
#include "support/signed_pe.h"

namespace fs = std::filesystem;
using namespace signed_pe;

namespace {

constexpr const char* kPublisher = "Velmor Test Publisher";
// Reasons compared as whole strings with what verify_installer_signature returns, so a reworded
// message there must be changed here too.
constexpr const char* kInvalid = "安装包签名无效";
constexpr const char* kUntrusted = "安装包签名不受信任";
constexpr const char* kWrongPublisher = "安装包发布者不符";
constexpr const char* kUnsigned = "安装包未签名";

// SHA-256 of the image as signed: all but the CheckSum, the table's directory
// entry and the table.
Bytes image_sha256(const Bytes& b) {
  const std::size_t checksum = kOptOff + 64;
  // The certificate table's directory entry holds a file offset, not a virtual address as other
  // directories do, so it indexes the bytes directly. An unsigned image has 0 here and would make
  // the last range below run backwards.
  const std::size_t table = get32(b, kCertDir);
  Bytes hashed(b.begin(), b.begin() + checksum);
  // Skips the 4 bytes of the CheckSum, then the 8 bytes of the directory entry (offset and size).
  hashed.insert(hashed.end(), b.begin() + checksum + 4, b.begin() + kCertDir);
  hashed.insert(hashed.end(), b.begin() + kCertDir + 8, b.begin() + static_cast<std::ptrdiff_t>(table));
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  EVP_Digest(hashed.data(), hashed.size(), out.data(), &len, EVP_sha256(), nullptr);
  // Trims the 64-byte buffer to the digest's 32 bytes; with the spare bytes left on, a search for
  // the digest in a signature would not match.
  out.resize(len);
  return out;
}

// Signs one set of images for the whole suite and hands each test a policy and edited copies to
// check. SetUpTestSuite fills the directory, SetUp skips or fails a test before its body when that
// did not work, and TearDownTestSuite removes everything. Tests must leave the signed originals
// unchanged, since later tests read them again.
class InstallerSignature : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!on_path("osslsigncode") || !on_path("openssl")) return;
    // The process id keeps test processes running at once apart; a directory left by an earlier
    // process with the same id is cleared first.
    dir_ = fs::temp_directory_path() / ("vm-authenticode-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path log = dir_ / "setup.log";
    ready_ = make_signed_images(dir_, kPublisher, log);
    if (!ready_) {
      std::ifstream in(log);
      setup_log_.assign(std::istreambuf_iterator<char>(in), {});
    }
  }
  static void TearDownTestSuite() {
    // The path stays empty when set-up returned early for a missing tool, and then there is
    // nothing to remove.
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void SetUp() override {
    if (!on_path("osslsigncode")) GTEST_SKIP() << "osslsigncode is not installed";
    ASSERT_TRUE(ready_) << "signing set-up failed:\n" << setup_log_;
  }

  // The throw-away CA is passed as an extra root; without it the same image is refused as
  // untrusted.
  static platform::SignaturePolicy trusting() { return {kPublisher, dir_ / "ca.pem"}; }

  // A copy of the signed image changed by `edit`, written to its own file.
  static fs::path variant(const std::string& name, const std::function<void(Bytes&)>& edit) {
    // Starts from the signed image each time, so edits never add up. Calls with the same name
    // write to the same path, so check one variant before making the next.
    Bytes b = read_bytes(dir_ / "signed64.exe");
    edit(b);
    fs::path out = dir_ / (name + ".exe");
    write_bytes(out, b);
    return out;
  }

  // Static because gtest builds a new fixture object for each test, while these must last from
  // suite set-up to tear-down.
  static inline fs::path dir_;
  static inline bool ready_ = false;
  static inline std::string setup_log_;
};

TEST_F(InstallerSignature, SignedImagesByTheExpectedPublisherAreTrusted) {
  // No value means accepted; a string is the reason for refusal.
  EXPECT_EQ(platform::verify_installer_signature(dir_ / "signed64.exe", trusting()), std::nullopt);
  EXPECT_EQ(platform::verify_installer_signature(dir_ / "signed32.exe", trusting()), std::nullopt);
}

TEST_F(InstallerSignature, PolicyDecidesTrustAndPublisher) {
  struct Case {
    const char* what;
    platform::SignaturePolicy policy;
    const char* reason;
  };
  // The file is the same throughout, so only the policy can cause the refusal. The publisher must
  // match exactly, and an empty one does not mean "anyone". The publisher cases keep the right
  // root, so trust is not what fails.
  const Case cases[] = {
      {"other publisher", {"Someone Else", dir_ / "ca.pem"}, kWrongPublisher},
      {"publisher differs in case", {"velmor test publisher", dir_ / "ca.pem"}, kWrongPublisher},
      {"publisher with extra space", {std::string(kPublisher) + " ", dir_ / "ca.pem"}, kWrongPublisher},
      {"empty publisher trusts nothing", {"", dir_ / "ca.pem"}, kWrongPublisher},
      {"root not trusted", {kPublisher, {}}, kUntrusted},
      {"unreadable extra roots", {kPublisher, dir_ / "missing.pem"}, kUntrusted},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::verify_installer_signature(dir_ / "signed64.exe", c.policy), std::optional<std::string>(c.reason))
        << c.what;
  }
}

TEST_F(InstallerSignature, SignerAndAlgorithmsMustFitCodeSigning) {
  EXPECT_EQ(platform::verify_installer_signature(dir_ / "server.exe", trusting()),
            std::optional<std::string>(kUntrusted));
  EXPECT_EQ(platform::verify_installer_signature(dir_ / "sha1.exe", trusting()), std::optional<std::string>(kInvalid));
  EXPECT_EQ(platform::verify_installer_signature(dir_ / "plain64.exe", trusting()),
            std::optional<std::string>(kUnsigned));
}

TEST_F(InstallerSignature, OnlyTheExcludedFieldsMayChange) {
  const std::size_t checksum = kOptOff + 64;
  // XOR with a nonzero constant changes the stored value whatever it was.
  const auto checksum_changed = variant("checksum", [&](Bytes& b) { put32(b, checksum, get32(b, checksum) ^ 0x5a5a); });
  EXPECT_EQ(platform::verify_installer_signature(checksum_changed, trusting()), std::nullopt);

  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
  };
  // One flipped bit each, in places that leave the headers readable: the header byte is in the
  // COFF timestamp, the other in reserved DOS header space. The refusal thus comes from the
  // digest.
  const Case cases[] = {
      {"section byte", [](Bytes& b) { b[kSectionData + 10] ^= 1; }},
      {"header byte", [](Bytes& b) { b[kPeOff + 8] ^= 1; }},
      {"byte in DOS stub", [](Bytes& b) { b[0x20] ^= 0x80; }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::verify_installer_signature(variant("edited", c.edit), trusting()),
              std::optional<std::string>(kInvalid))
        << c.what;
  }
}

TEST_F(InstallerSignature, ContentSignatureCoversTheImageDigest) {
  // Change the image and write its new digest into the signed content: the
  // digests agree, but the signature over the content no longer does.
  const auto forged = variant("forged", [](Bytes& b) {
    // Taken before the edit, because this is the digest the signature holds.
    const Bytes before = image_sha256(b);
    b[kSectionData + 10] ^= 1;
    const Bytes after = image_sha256(b);
    // Searching from the table on leaves the image itself alone. The table is not hashed, so
    // writing there keeps the new digest correct.
    const auto table = b.begin() + get32(b, kCertDir);
    auto at = std::search(table, b.end(), before.begin(), before.end());
    ASSERT_NE(at, b.end());
    std::copy(after.begin(), after.end(), at);
  });
  EXPECT_EQ(platform::verify_installer_signature(forged, trusting()), std::optional<std::string>(kInvalid));
}

TEST_F(InstallerSignature, ZeroPaddingAfterTheSignatureOnly) {
  auto padded = [](unsigned char fill) {
    return [fill](Bytes& b) {
            const std::uint32_t table = get32(b, kCertDir);
      // The file, the directory's size and the entry's own length all grow by 8, so the table
      // still ends at the end of the file. The image digest covers none of these bytes, so only
      // the check of the padding can tell the two variants apart.
      b.insert(b.end(), 8, fill);
      put32(b, kCertDir + 4, get32(b, kCertDir + 4) + 8);
      put32(b, table, get32(b, table) + 8);
    };
  };
  EXPECT_EQ(platform::verify_installer_signature(variant("zero-pad", padded(0)), trusting()), std::nullopt);
  EXPECT_EQ(platform::verify_installer_signature(variant("smuggled", padded('A')), trusting()),
            std::optional<std::string>(kInvalid));
}

TEST_F(InstallerSignature, MalformedFilesAreRefusedWithoutCrashing) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
  };
  // Most edits break one field and leave the rest valid. A count of 4 data directories, for
  // example, leaves out index 4, the certificate table.
  const Case cases[] = {
      {"truncated inside the table", [](Bytes& b) { b.resize(b.size() - 100); }},
      {"truncated inside the headers", [](Bytes& b) { b.resize(0x100); }},
      {"truncated to the DOS header", [](Bytes& b) { b.resize(0x30); }},
      {"bytes after the table", [](Bytes& b) { b.insert(b.end(), 16, 0); }},
      {"table size beyond the file", [](Bytes& b) { put32(b, kCertDir + 4, 0xfffffff0u); }},
      {"table offset beyond the file", [](Bytes& b) { put32(b, kCertDir, static_cast<std::uint32_t>(b.size() + 8)); }},
      {"table offset and size wrap", [](Bytes& b) {
         // 0xfffffff8 + 0x10 is 8 in 32-bit arithmetic, which would pass a plain "end within the
         // file" comparison.
         put32(b, kCertDir, 0xfffffff8u);
         put32(b, kCertDir + 4, 0x10u);
       }},
      {"table inside the headers", [](Bytes& b) { put32(b, kCertDir, 0x10); }},
      {"entry length beyond the table", [](Bytes& b) { put32(b, get32(b, kCertDir), 0x7fffffffu); }},
      {"entry length below its header", [](Bytes& b) { put32(b, get32(b, kCertDir), 4); }},
      {"wrong entry type", [](Bytes& b) { put16(b, get32(b, kCertDir) + 6, 1); }},
      {"garbage signature", [](Bytes& b) {
         // Begins after the entry's 8-byte header, so length and type stay valid and the signature
         // bytes themselves must be rejected.
         for (std::size_t i = get32(b, kCertDir) + 8; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 37);
       }},
      {"signature cut short", [](Bytes& b) {
         const std::size_t t = get32(b, kCertDir);
         // The recorded lengths stay as they were while the data stops about halfway: in a
         // 1000-byte table, zeros begin at byte 508.
         for (std::size_t i = t + 8 + (b.size() - t) / 2; i < b.size(); ++i) b[i] = 0;
       }},
      {"e_lfanew beyond the file", [](Bytes& b) { put32(b, 0x3c, 0xfffffff0u); }},
      {"e_lfanew at the last bytes", [](Bytes& b) { put32(b, 0x3c, static_cast<std::uint32_t>(b.size() - 2)); }},
      {"no PE signature", [](Bytes& b) { b[kPeOff] = 'X'; }},
      {"unknown optional header", [](Bytes& b) { put16(b, kOptOff, 0x107); }},
      {"optional header too short", [](Bytes& b) { put16(b, kPeOff + 20, 100); }},
      {"optional header past the end", [](Bytes& b) { put16(b, kPeOff + 20, 0xffff); }},
      {"no MZ", [](Bytes& b) { b[0] = 'Z'; }},
      {"few data directories", [](Bytes& b) { put32(b, kOptOff + 108, 4); }},
      {"empty", [](Bytes& b) { b.clear(); }},
  };
  for (const auto& c : cases) {
    // Any reason will do here; what matters is a refusal.
    EXPECT_NE(platform::verify_installer_signature(variant("broken", c.edit), trusting()), std::nullopt) << c.what;
  }
  EXPECT_NE(platform::verify_installer_signature(dir_, trusting()), std::nullopt) << "directory";
  // Opening a FIFO to read normally blocks until a writer comes, and none does here, so a check
  // that simply opened it would hang the test.
  const fs::path fifo = dir_ / "fifo.exe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(platform::verify_installer_signature(fifo, trusting()), std::nullopt) << "fifo";
  EXPECT_NE(platform::verify_installer_signature(dir_ / "does-not-exist.exe", trusting()), std::nullopt) << "missing";
}

}  // namespace
