#pragma once
// Small PE images and their code signatures made at test time with a
// throw-away CA (openssl and osslsigncode), for the installer signature
// tests and the seeds of its fuzz target.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace signed_pe {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr std::size_t kPeOff = 0x40;
constexpr std::size_t kOptOff = kPeOff + 24;
constexpr std::size_t kSectionData = 0x200;
// Certificate table entry of the PE32+ image.
constexpr std::size_t kCertDir = kOptOff + 112 + 4 * 8;

// Runs a program without a shell; true when it exits with 0. Output goes to
// `log` so a failing set-up can be read.
inline bool run(const std::vector<std::string>& args, const fs::path& log) {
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

inline bool on_path(const std::string& program) {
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

inline void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
inline std::uint32_t get32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A minimal image: DOS header, PE signature, COFF header, optional header with
// 16 data directories, one section of code.
inline Bytes make_pe(bool pe32_plus) {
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

inline void write_bytes(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
inline Bytes read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// In `dir` (which must exist): a root "ca.pem" with its key, a code-signing
// and a server certificate for `publisher`, the unsigned images
// "plain64.exe" (PE32+) and "plain32.exe" (PE32), and signed copies
// "signed64.exe", "signed32.exe" (SHA-256, code-signing certificate),
// "server.exe" (server certificate) and "sha1.exe" (SHA-1). Tool output goes
// to `log`; false when a step failed.
inline bool make_signed_images(const fs::path& dir, const std::string& publisher, const fs::path& log) {
  auto p = [&](const char* name) { return (dir / name).string(); };
  std::ofstream(dir / "ca.ext") << "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                                    "subjectKeyIdentifier=hash\n";
  std::ofstream(dir / "code.ext") << "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                      "extendedKeyUsage=codeSigning\n";
  std::ofstream(dir / "server.ext") << "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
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
    return req({"-subj", "/O=Velmor/CN=" + publisher, "-keyout", p((n + ".key").c_str()), "-out",
                p((n + ".csr").c_str())}) &&
           run({"openssl", "x509", "-req", "-in", p((n + ".csr").c_str()), "-CA", p("ca.pem"), "-CAkey",
                p("ca.key"), "-CAcreateserial", "-days", "2", "-sha256", "-extfile", p(ext), "-out",
                p((n + ".pem").c_str())},
               log);
  };
  bool ok = req({"-x509", "-subj", "/CN=Velmor Test Root", "-days", "2", "-sha256", "-keyout", p("ca.key"),
                 "-out", p("ca.pem"), "-extensions", "v3_ca"}) &&
            leaf("code", "code.ext") && leaf("server", "server.ext");
  write_bytes(dir / "plain64.exe", make_pe(true));
  write_bytes(dir / "plain32.exe", make_pe(false));
  auto sign = [&](const char* in, const char* out, const char* cert, const char* hash) {
    const std::string c = cert;
    return run({"osslsigncode", "sign", "-certs", p((c + ".pem").c_str()), "-key", p((c + ".key").c_str()), "-h",
                hash, "-in", p(in), "-out", p(out)},
               log);
  };
  ok = ok && sign("plain64.exe", "signed64.exe", "code", "sha256") &&
       sign("plain32.exe", "signed32.exe", "code", "sha256") &&
       sign("plain64.exe", "server.exe", "server", "sha256") && sign("plain64.exe", "sha1.exe", "code", "sha1");
  return ok;
}

}  // namespace signed_pe
