// Installer signature check against small PE images signed at test time with
// a throw-away CA.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

extern char** environ;

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr const char* kPublisher = "Velmor Test Publisher";
constexpr const char* kInvalid = "安装包签名无效";
constexpr const char* kUntrusted = "安装包签名不受信任";
constexpr const char* kWrongPublisher = "安装包发布者不符";
constexpr const char* kUnsigned = "安装包未签名";

constexpr std::size_t kPeOff = 0x40;
constexpr std::size_t kOptOff = kPeOff + 24;
constexpr std::size_t kSectionData = 0x200;
// Certificate table entry of the PE32+ image.
constexpr std::size_t kCertDir = kOptOff + 112 + 4 * 8;

// Runs a program without a shell; true when it exits with 0. Output goes to
// `log` so a failing set-up can be read.
bool run(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t from = 0;
  while (from <= dirs.size()) {
    const std::size_t to = std::min(dirs.find(':', from), dirs.size());
    fs::path candidate = fs::path(dirs.substr(from, to - from)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t get32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A minimal image: DOS header, PE signature, COFF header, optional header with
// 16 data directories, one section of code.
Bytes make_pe(bool pe32_plus) {
  const std::uint16_t opt_size = pe32_plus ? 240 : 224;
  Bytes b(kSectionData * 2, 0);
  b[0] = 'M';
  b[1] = 'Z';
  put32(b, 0x3c, kPeOff);
  b[kPeOff] = 'P';
  b[kPeOff + 1] = 'E';
  put16(b, kPeOff + 4, pe32_plus ? 0x8664 : 0x14c);  // machine
  put16(b, kPeOff + 6, 1);                            // sections
  put16(b, kPeOff + 20, opt_size);
  put16(b, kPeOff + 22, pe32_plus ? 0x22 : 0x102);  // executable
  const std::size_t o = kOptOff;
  put16(b, o, pe32_plus ? 0x20b : 0x10b);
  put32(b, o + 4, 0x200);    // size of code
  put32(b, o + 16, 0x1000);  // entry point
  put32(b, o + 20, 0x1000);  // base of code
  if (pe32_plus) {
    put32(b, o + 24, 0x40000000);
    put32(b, o + 28, 0x1);  // image base 0x140000000
  } else {
    put32(b, o + 28, 0x400000);
  }
  put32(b, o + 32, 0x1000);  // section alignment
  put32(b, o + 36, 0x200);   // file alignment
  put16(b, o + 40, 6);
  put16(b, o + 48, 6);
  put32(b, o + 56, 0x2000);  // size of image
  put32(b, o + 60, 0x200);   // size of headers
  put16(b, o + 68, 3);       // console
  put32(b, o + (pe32_plus ? 108 : 92), 16);
  const std::size_t s = kOptOff + opt_size;
  const char name[] = ".text";
  std::copy(name, name + 5, b.begin() + static_cast<std::ptrdiff_t>(s));
  put32(b, s + 8, 0x200);
  put32(b, s + 12, 0x1000);
  put32(b, s + 16, 0x200);
  put32(b, s + 20, kSectionData);
  put32(b, s + 36, 0x60000020);
  for (std::size_t i = kSectionData; i < b.size(); ++i) b[i] = static_cast<unsigned char>(0x90 + i % 7);
  b[kSectionData] = 0xc3;
  return b;
}

void write(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
Bytes read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// SHA-256 of the image as signed: all but the CheckSum, the table's directory
// entry and the table.
Bytes image_sha256(const Bytes& b) {
  const std::size_t checksum = kOptOff + 64;
  const std::size_t table = get32(b, kCertDir);
  Bytes hashed(b.begin(), b.begin() + checksum);
  hashed.insert(hashed.end(), b.begin() + checksum + 4, b.begin() + kCertDir);
  hashed.insert(hashed.end(), b.begin() + kCertDir + 8, b.begin() + static_cast<std::ptrdiff_t>(table));
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  EVP_Digest(hashed.data(), hashed.size(), out.data(), &len, EVP_sha256(), nullptr);
  out.resize(len);
  return out;
}

class InstallerSignature : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!on_path("osslsigncode") || !on_path("openssl")) return;
    dir_ = fs::temp_directory_path() / ("vm-authenticode-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path log = dir_ / "setup.log";
    auto p = [](const char* name) { return (dir_ / name).string(); };
    std::ofstream(dir_ / "ca.ext") << "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                                      "subjectKeyIdentifier=hash\n";
    std::ofstream(dir_ / "code.ext") << "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                        "extendedKeyUsage=codeSigning\n";
    std::ofstream(dir_ / "server.ext") << "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                          "extendedKeyUsage=serverAuth\n";
    const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    auto req = [&](std::vector<std::string> a) {
      std::vector<std::string> all = {"openssl", "req"};
      all.insert(all.end(), ec.begin(), ec.end());
      all.insert(all.end(), a.begin(), a.end());
      return run(all, log);
    };
    auto leaf = [&](const char* name, const char* ext) {
      const std::string n = name;
      return req({"-subj", std::string("/O=Velmor/CN=") + kPublisher, "-keyout", p((n + ".key").c_str()), "-out",
                  p((n + ".csr").c_str())}) &&
             run({"openssl", "x509", "-req", "-in", p((n + ".csr").c_str()), "-CA", p("ca.pem"), "-CAkey",
                  p("ca.key"), "-CAcreateserial", "-days", "2", "-sha256", "-extfile", p(ext), "-out",
                  p((n + ".pem").c_str())},
                 log);
    };
    bool ok = req({"-x509", "-subj", "/CN=Velmor Test Root", "-days", "2", "-sha256", "-keyout", p("ca.key"),
                   "-out", p("ca.pem"), "-extensions", "v3_ca"}) &&
              leaf("code", "code.ext") && leaf("server", "server.ext");
    write(dir_ / "plain64.exe", make_pe(true));
    write(dir_ / "plain32.exe", make_pe(false));
    auto sign = [&](const char* in, const char* out, const char* cert, const char* hash) {
      const std::string c = cert;
      return run({"osslsigncode", "sign", "-certs", p((c + ".pem").c_str()), "-key", p((c + ".key").c_str()), "-h",
                  hash, "-in", p(in), "-out", p(out)},
                 log);
    };
    ok = ok && sign("plain64.exe", "signed64.exe", "code", "sha256") &&
         sign("plain32.exe", "signed32.exe", "code", "sha256") &&
         sign("plain64.exe", "server.exe", "server", "sha256") && sign("plain64.exe", "sha1.exe", "code", "sha1");
    ready_ = ok;
    if (!ok) {
      std::ifstream in(log);
      setup_log_.assign(std::istreambuf_iterator<char>(in), {});
    }
  }
  static void TearDownTestSuite() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void SetUp() override {
    if (!on_path("osslsigncode")) GTEST_SKIP() << "osslsigncode is not installed";
    ASSERT_TRUE(ready_) << "signing set-up failed:\n" << setup_log_;
  }

  static platform::SignaturePolicy trusting() { return {kPublisher, dir_ / "ca.pem"}; }

  // A copy of the signed image changed by `edit`, written to its own file.
  static fs::path variant(const std::string& name, const std::function<void(Bytes&)>& edit) {
    Bytes b = read(dir_ / "signed64.exe");
    edit(b);
    fs::path out = dir_ / (name + ".exe");
    write(out, b);
    return out;
  }

  static inline fs::path dir_;
  static inline bool ready_ = false;
  static inline std::string setup_log_;
};

TEST_F(InstallerSignature, SignedImagesByTheExpectedPublisherAreTrusted) {
  EXPECT_EQ(platform::verify_installer_signature(dir_ / "signed64.exe", trusting()), std::nullopt);
  EXPECT_EQ(platform::verify_installer_signature(dir_ / "signed32.exe", trusting()), std::nullopt);
}

TEST_F(InstallerSignature, PolicyDecidesTrustAndPublisher) {
  struct Case {
    const char* what;
    platform::SignaturePolicy policy;
    const char* reason;
  };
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
  const auto checksum_changed = variant("checksum", [&](Bytes& b) { put32(b, checksum, get32(b, checksum) ^ 0x5a5a); });
  EXPECT_EQ(platform::verify_installer_signature(checksum_changed, trusting()), std::nullopt);

  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
  };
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
    const Bytes before = image_sha256(b);
    b[kSectionData + 10] ^= 1;
    const Bytes after = image_sha256(b);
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
  const Case cases[] = {
      {"truncated inside the table", [](Bytes& b) { b.resize(b.size() - 100); }},
      {"truncated inside the headers", [](Bytes& b) { b.resize(0x100); }},
      {"truncated to the DOS header", [](Bytes& b) { b.resize(0x30); }},
      {"bytes after the table", [](Bytes& b) { b.insert(b.end(), 16, 0); }},
      {"table size beyond the file", [](Bytes& b) { put32(b, kCertDir + 4, 0xfffffff0u); }},
      {"table offset beyond the file", [](Bytes& b) { put32(b, kCertDir, static_cast<std::uint32_t>(b.size() + 8)); }},
      {"table offset and size wrap", [](Bytes& b) {
         put32(b, kCertDir, 0xfffffff8u);
         put32(b, kCertDir + 4, 0x10u);
       }},
      {"table inside the headers", [](Bytes& b) { put32(b, kCertDir, 0x10); }},
      {"entry length beyond the table", [](Bytes& b) { put32(b, get32(b, kCertDir), 0x7fffffffu); }},
      {"entry length below its header", [](Bytes& b) { put32(b, get32(b, kCertDir), 4); }},
      {"wrong entry type", [](Bytes& b) { put16(b, get32(b, kCertDir) + 6, 1); }},
      {"garbage signature", [](Bytes& b) {
         for (std::size_t i = get32(b, kCertDir) + 8; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 37);
       }},
      {"signature cut short", [](Bytes& b) {
         const std::size_t t = get32(b, kCertDir);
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
    EXPECT_NE(platform::verify_installer_signature(variant("broken", c.edit), trusting()), std::nullopt) << c.what;
  }
  EXPECT_NE(platform::verify_installer_signature(dir_, trusting()), std::nullopt) << "directory";
  const fs::path fifo = dir_ / "fifo.exe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(platform::verify_installer_signature(fifo, trusting()), std::nullopt) << "fifo";
  EXPECT_NE(platform::verify_installer_signature(dir_ / "does-not-exist.exe", trusting()), std::nullopt) << "missing";
}

}  // namespace
