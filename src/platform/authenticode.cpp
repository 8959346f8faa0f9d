// Checks the embedded code signature of a downloaded Windows installer (a PE
// image carrying a PKCS#7 SignedData in its certificate table). Everything
// read from the file is untrusted: every offset and length is bounds-checked,
// the image is streamed through the digest and only the headers and the
// certificate table are held in memory.
#include <fcntl.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/installer.h"
#include "util/log.h"
#include "util/text.h"

namespace platform {

namespace {

// These texts are what the caller gets back as the reason for a refusal; the finer detail of which
// check failed goes only to the log through note().
const char* const kUnreadable = "无法读取安装包";
const char* const kNotPe = "安装包格式无效";
const char* const kUnsigned = "安装包未签名";
const char* const kInvalid = "安装包签名无效";
const char* const kUntrusted = "安装包签名不受信任";
const char* const kWrongPublisher = "安装包发布者不符";

// Real signatures are a few KiB; anything this large is not one.
constexpr std::uint64_t kMaxCertTable = 1u << 20;
constexpr std::uint32_t kCertRevision = 0x0200;
constexpr std::uint32_t kCertTypePkcsSignedData = 0x0002;
// A table entry opens with a 4-byte length, a 2-byte revision and a 2-byte type. The length counts
// these 8 bytes too, so the PKCS#7 data is cert_len - 8 bytes at most.
constexpr std::size_t kCertHeaderSize = 8;
constexpr std::size_t kSha256Size = 32;
constexpr const char* kSpcIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
constexpr const char* kSpcPeImageDataOid = "1.3.6.1.4.1.311.2.1.15";

// The checks return an optional of this: empty means the check passed, a value means stop and
// report the reason. Callers pass a value straight on with "if (auto r = ...) return r".
struct Refusal {
  std::string reason;
};

void note(std::string_view what) { util::log_line(util::fill("installer signature: {}", what)); }

// The first queued OpenSSL error as text (and the queue cleared).
std::string openssl_error() {
  // Peeking takes the most recently queued error and leaves it in place. The clear below then
  // empties the whole queue, so a later failure cannot report this one again.
  unsigned long e = ERR_peek_last_error();
  std::string text = "unknown";
  if (e != 0) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    text = buf;
  }
  ERR_clear_error();
  return text;
}

// The free function is a template argument, so the deleter holds no state and Owned stays as small
// as a raw pointer. F must return void, which is why some OpenSSL functions need the small
// wrappers below.
template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
template <typename T, void (*F)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, F>>;

// Frees the list only: the certificates in it belong to the PKCS7 object they were taken from,
// which must outlive the list.
void free_signer_stack(STACK_OF(X509) * s) { sk_X509_free(s); }
// Frees the elements along with the list, because parsing a sequence allocates each of them.
void free_type_stack(STACK_OF(ASN1_TYPE) * s) { sk_ASN1_TYPE_pop_free(s, ASN1_TYPE_free); }
void free_bio(BIO* b) { BIO_free(b); }

// Owns one descriptor. open_regular() must succeed before any read: until then size_ is 0 and
// read_at() refuses every read of one byte or more.
class File {
 public:
  // Non-blocking so that a FIFO in its place cannot stall the open.
  explicit File(const std::filesystem::path& p)
      : fd_(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Only regular files: a directory, pipe or device is refused.
  bool open_regular() {
    if (fd_ < 0) return false;
    // The type and size are taken from the open descriptor, not from the path, so they describe
    // the very file that is read later.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
  }
  std::uint64_t size() const { return size_; }

  // Exactly `len` bytes at `off`, which must lie inside the file.
  bool read_at(std::uint64_t off, void* buf, std::size_t len) const {
    // Subtracting instead of adding off + len keeps the test from wrapping on huge offsets. With a
    // size of 100, off 90 and len 20, 20 > 10 refuses the read.
    if (off > size_ || len > size_ - off) return false;
    auto* out = static_cast<unsigned char*>(buf);
    std::size_t done = 0;
    while (done < len) {
      // pread may return fewer bytes than asked, hence the loop. It takes its own offset, so reads
      // in any order do not disturb each other.
      ssize_t n = ::pread(fd_, out + done, len - done, static_cast<off_t>(off + done));
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file ended before the size recorded at opening, for instance because it was
      // cut meanwhile; that counts as a failed read.
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_ = 0;
};

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, so a top byte of 0x80 or more does not land in the sign
// bit of an int.
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Where the signature-relevant parts of the image lie (file offsets).
struct PeLayout {
  std::uint64_t checksum_off = 0;  // 4 bytes, not hashed
  std::uint64_t cert_dir_off = 0;  // 8-byte data directory entry, not hashed
  std::uint64_t table_off = 0;     // certificate table, not hashed, runs to the end
  std::uint64_t table_size = 0;
};

// Follows the DOS header to the PE signature, the COFF header and the optional header, and there
// finds the directory entry of the certificate table. The offsets in `out` may be used only when
// nothing is returned. Sums are 64-bit while the file's own fields are at most 32-bit, so they
// cannot wrap.
std::optional<Refusal> parse_pe(const File& f, PeLayout& out) {
  constexpr std::uint64_t kLfanewOff = 0x3c;
  constexpr std::uint64_t kCoffSize = 20;
  constexpr std::uint64_t kChecksumInOpt = 64;
  constexpr std::uint64_t kCertDirIndex = 4;

  unsigned char dos[0x40];
  if (!f.read_at(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return Refusal{kNotPe};
  const std::uint64_t pe_off = le32(dos + kLfanewOff);

  unsigned char sig_coff[4 + kCoffSize];
  if (!f.read_at(pe_off, sig_coff, sizeof sig_coff)) return Refusal{kNotPe};
  if (sig_coff[0] != 'P' || sig_coff[1] != 'E' || sig_coff[2] != 0 || sig_coff[3] != 0) return Refusal{kNotPe};
  // Skips the 4 signature bytes, then 16 bytes into the COFF header, to the size of the optional
  // header.
  const std::uint64_t opt_size = le16(sig_coff + 4 + 16);
  const std::uint64_t opt_off = pe_off + 4 + kCoffSize;

  unsigned char magic[2];
  if (!f.read_at(opt_off, magic, sizeof magic)) return Refusal{kNotPe};
  std::uint64_t count_in_opt = 0;
  std::uint64_t dirs_in_opt = 0;
  // The two formats differ in the width of some fields, which moves the directories by 16 bytes.
  // In both, the 4-byte directory count stands right before them: 92 + 4 = 96 and 108 + 4 = 112.
  switch (le16(magic)) {
    case 0x10b:  // PE32
      count_in_opt = 92;
      dirs_in_opt = 96;
      break;
    case 0x20b:  // PE32+
      count_in_opt = 108;
      dirs_in_opt = 112;
      break;
    default:
      return Refusal{kNotPe};
  }
  // Entry 4 begins at 96 + 32 = 128 in PE32 and 112 + 32 = 144 in PE32+, so the optional header
  // must have at least 136 or 152 bytes to hold it.
  const std::uint64_t cert_dir_in_opt = dirs_in_opt + kCertDirIndex * 8;
  if (opt_size < cert_dir_in_opt + 8) return Refusal{kNotPe};
  const std::uint64_t headers_end = opt_off + opt_size;
  if (headers_end > f.size()) return Refusal{kNotPe};

  unsigned char count[4];
  if (!f.read_at(opt_off + count_in_opt, count, sizeof count)) return Refusal{kNotPe};
  // With four entries or fewer, indexes 0 to 3 at most, the certificate entry does not exist: the
  // image is unsigned, not malformed.
  if (le32(count) <= kCertDirIndex) return Refusal{kUnsigned};

  unsigned char dir[8];
  if (!f.read_at(opt_off + cert_dir_in_opt, dir, sizeof dir)) return Refusal{kNotPe};
  out.checksum_off = opt_off + kChecksumInOpt;
  out.cert_dir_off = opt_off + cert_dir_in_opt;
  // Unlike the other directories, this one holds a file offset rather than an address in the
  // loaded image, so it is used without any section mapping.
  out.table_off = le32(dir);
  out.table_size = le32(dir + 4);
  if (out.table_off == 0 && out.table_size == 0) return Refusal{kUnsigned};

  // Signing tools append the table; anything else leaves bytes outside the
  // digest or overlaps the headers.
  if (out.table_off < headers_end || out.table_size < kCertHeaderSize || out.table_size > kMaxCertTable ||
      out.table_off > f.size() || f.size() - out.table_off != out.table_size) {
    note(util::fill("certificate table at {} size {} does not end the file of {} bytes", out.table_off,
                    out.table_size, f.size()));
    return Refusal{kInvalid};
  }
  // From here the skipped parts lie in rising order without overlap: checksum, directory entry,
  // end of the optional header, table. image_digest() relies on that order.
  return std::nullopt;
}

// The image digest: the whole file but the CheckSum field, the certificate
// table's directory entry and the table itself.
std::optional<std::vector<unsigned char>> image_digest(const File& f, const PeLayout& pe, const EVP_MD* md) {
  Owned<EVP_MD_CTX, EVP_MD_CTX_free> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return std::nullopt;
  // Half-open ranges whose gaps are the 4-byte checksum and the 8-byte entry. For a PE32 optional
  // header at 152 they are 0 to 216, 220 to 280, and 288 to the table.
  const std::pair<std::uint64_t, std::uint64_t> ranges[] = {
      {0, pe.checksum_off},
      {pe.checksum_off + 4, pe.cert_dir_off},
      {pe.cert_dir_off + 8, pe.table_off},
  };
  std::vector<unsigned char> buf(64 * 1024);
  for (const auto& [from, to] : ranges) {
    for (std::uint64_t off = from; off < to;) {
      // The last piece of a range is cut to what remains, so no byte of a skipped field slips into
      // the digest.
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), to - off));
      if (!f.read_at(off, buf.data(), n) || EVP_DigestUpdate(ctx.get(), buf.data(), n) != 1) return std::nullopt;
      off += n;
    }
  }
  std::vector<unsigned char> out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1) return std::nullopt;
  out.resize(len);
  return out;
}

// A missing algorithm and one OpenSSL does not know both give NID_undef, which the callers' digest
// checks refuse.
int algorithm_nid(const X509_ALGOR* alg) {
  const ASN1_OBJECT* obj = nullptr;
  if (alg) X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
  return obj ? OBJ_obj2nid(obj) : NID_undef;
}

bool oid_is(const ASN1_OBJECT* obj, const char* dotted) {
  // The 1 makes OpenSSL accept only the dotted form, never a name. Comparing objects works even
  // for identifiers that have no NID.
  Owned<ASN1_OBJECT, ASN1_OBJECT_free> want(OBJ_txt2obj(dotted, 1));
  return obj && want && OBJ_cmp(obj, want.get()) == 0;
}

// DER of one whole element, parsed as a SEQUENCE OF ANY that must use it all.
Owned<STACK_OF(ASN1_TYPE), free_type_stack> parse_sequence(const unsigned char* der, long len) {
  // The parser moves p past what it consumed while `der` stays put. If p stops short of the end,
  // trailing bytes exist and the result becomes null, so callers need to test only for null.
  const unsigned char* p = der;
  Owned<STACK_OF(ASN1_TYPE), free_type_stack> seq(d2i_ASN1_SEQUENCE_ANY(nullptr, &p, len));
  if (seq && p != der + len) seq.reset();
  return seq;
}

// What the signed SpcIndirectDataContent says about the image.
struct IndirectData {
  int digest_nid = NID_undef;
  std::vector<unsigned char> digest;
  // The content octets the signature covers: the value without the outer
  // SEQUENCE tag and length.
  const unsigned char* signed_bytes = nullptr;
  // Both the pointer and this length describe memory inside the PKCS7 object, which must outlive
  // them; `digest` is a copy.
  long signed_len = 0;
};

// Takes the claimed image digest and the signed byte range out of the parsed signature. It checks
// structure only: nothing here is proven until verify() has checked the signature over
// signed_bytes.
std::optional<Refusal> read_indirect_data(PKCS7* p7, IndirectData& out) {
  // d is a union selected by the type, so the type must be tested before d.sign is read.
  if (!PKCS7_type_is_signed(p7) || !p7->d.sign || !p7->d.sign->contents) return Refusal{kInvalid};
  PKCS7* content = p7->d.sign->contents;
  if (!oid_is(content->type, kSpcIndirectDataOid)) {
    note("content type is not indirect data");
    return Refusal{kInvalid};
  }
  // The content type is none of those PKCS7 has a member for, so OpenSSL keeps the value as a
  // generic ASN.1 element in d.other.
  const ASN1_TYPE* value = content->d.other;
  if (!value || value->type != V_ASN1_SEQUENCE || !value->value.sequence) return Refusal{kInvalid};
  const unsigned char* der = value->value.sequence->data;
  const long der_len = value->value.sequence->length;
  if (!der || der_len <= 0) return Refusal{kInvalid};

  // ASN1_get_object moves body past the tag and length. For the 7 bytes 30 05 and five of content,
  // body becomes der + 2 and body_len 5, which ends exactly at der + 7.
  const unsigned char* body = der;
  long body_len = 0;
  int tag = 0;
  int cls = 0;
  const int flags = ASN1_get_object(&body, &body_len, &tag, &cls, der_len);
  // Definite length, constructed SEQUENCE, filling the whole value.
  if (flags != V_ASN1_CONSTRUCTED || tag != V_ASN1_SEQUENCE || cls != V_ASN1_UNIVERSAL ||
      body + body_len != der + der_len) {
    return Refusal{kInvalid};
  }
  out.signed_bytes = body;
  out.signed_len = body_len;

  auto outer = parse_sequence(der, der_len);
  if (!outer || sk_ASN1_TYPE_num(outer.get()) != 2) return Refusal{kInvalid};
  const ASN1_TYPE* data = sk_ASN1_TYPE_value(outer.get(), 0);
  const ASN1_TYPE* digest_info = sk_ASN1_TYPE_value(outer.get(), 1);
  if (data->type != V_ASN1_SEQUENCE || digest_info->type != V_ASN1_SEQUENCE || !data->value.sequence ||
      !digest_info->value.sequence) {
    return Refusal{kInvalid};
  }

  auto attr = parse_sequence(data->value.sequence->data, data->value.sequence->length);
  if (!attr || sk_ASN1_TYPE_num(attr.get()) < 1) return Refusal{kInvalid};
  const ASN1_TYPE* attr_type = sk_ASN1_TYPE_value(attr.get(), 0);
  if (attr_type->type != V_ASN1_OBJECT || !oid_is(attr_type->value.object, kSpcPeImageDataOid)) {
    note("signed data is not a PE image digest");
    return Refusal{kInvalid};
  }

  // A DigestInfo has the same shape as X509_SIG, an algorithm followed by an octet string, so that
  // parser reads it.
  const unsigned char* p = digest_info->value.sequence->data;
  const long len = digest_info->value.sequence->length;
  Owned<X509_SIG, X509_SIG_free> sig(d2i_X509_SIG(nullptr, &p, len));
  if (!sig || p != digest_info->value.sequence->data + len) return Refusal{kInvalid};
  const X509_ALGOR* alg = nullptr;
  const ASN1_OCTET_STRING* digest = nullptr;
  X509_SIG_get0(sig.get(), &alg, &digest);
  out.digest_nid = algorithm_nid(alg);
  // The octets are copied because `digest` points into sig, which is freed on return.
  out.digest.assign(ASN1_STRING_get0_data(digest), ASN1_STRING_get0_data(digest) + ASN1_STRING_length(digest));
  return std::nullopt;
}

// The signer's subject must carry exactly one common name, equal to `want`.
bool publisher_matches(X509* signer, const std::string& want) {
  const X509_NAME* subject = X509_get_subject_name(signer);
  const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  // The second search starts after the first hit, so any result means a second common name and the
  // choice between them would be ambiguous.
  if (at < 0 || X509_NAME_get_index_by_NID(subject, NID_commonName, at) >= 0) return false;
  const ASN1_STRING* cn = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at));
  unsigned char* utf8 = nullptr;
  const int n = ASN1_STRING_to_UTF8(&utf8, cn);
  if (n < 0) return false;
  // Building the string with its length keeps embedded zero bytes, so a name that merely begins
  // with `want` before a zero byte does not match.
  const bool same = std::string(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(n)) == want;
  OPENSSL_free(utf8);
  return same;
}

// Judges the signer's certificate in three steps: a chain to a root in the store, permission to
// sign code, then the publisher's name. The name means something only once the chain holds.
std::optional<Refusal> check_signer(PKCS7* p7, X509* signer, const SignaturePolicy& policy) {
  Owned<X509_STORE, X509_STORE_free> store(X509_STORE_new());
  if (!store || X509_STORE_set_default_paths(store.get()) != 1) return Refusal{kUntrusted};
  // The extra roots add to the system's. Failing to load them is only logged, and the chain then
  // has to succeed with the roots that did load.
  if (!policy.ca_file.empty() && X509_STORE_load_file(store.get(), policy.ca_file.c_str()) != 1) {
    note(util::fill("extra trusted roots not loaded: {}", openssl_error()));
  }
  Owned<X509_STORE_CTX, X509_STORE_CTX_free> ctx(X509_STORE_CTX_new());
  // The certificates carried in the signature serve only as candidates for the links in between;
  // the chain must still reach one in the store.
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), signer, p7->d.sign->cert) != 1) return Refusal{kUntrusted};
  if (X509_verify_cert(ctx.get()) != 1) {
    note(util::fill("chain: {}", X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()))));
    ERR_clear_error();
    return Refusal{kUntrusted};
  }
  // The signer must be meant for code signing; a key usage, when present,
  // must allow signatures.
  if (!(X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) || !(X509_get_extended_key_usage(signer) & XKU_CODE_SIGN) ||
      !(X509_get_key_usage(signer) & KU_DIGITAL_SIGNATURE)) {
    // A certificate without extended key usage is refused, but one without a plain key usage
    // passes: OpenSSL then reports all usage bits as set.
    note("signer certificate is not for code signing");
    return Refusal{kUntrusted};
  }
  if (!publisher_matches(signer, policy.expected_publisher)) {
    note("signer is not the expected publisher");
    return Refusal{kWrongPublisher};
  }
  return std::nullopt;
}

bool strong_digest(int nid) { return nid == NID_sha256 || nid == NID_sha384 || nid == NID_sha512; }

// Each step vouches for the next: the signature covers the indirect data, that holds the image
// digest, and the digest covers the file. The signer is judged last.
std::optional<Refusal> verify(const std::filesystem::path& path, const SignaturePolicy& policy) {
  // An empty expected name would otherwise match a certificate whose common name is empty.
  if (policy.expected_publisher.empty()) return Refusal{kWrongPublisher};

  File f(path);
  if (!f.open_regular()) return Refusal{kUnreadable};
  PeLayout pe;
  if (auto r = parse_pe(f, pe)) return r;

  std::vector<unsigned char> table(static_cast<std::size_t>(pe.table_size));
  if (!f.read_at(pe.table_off, table.data(), table.size())) return Refusal{kUnreadable};
  // parse_pe() has ensured at least 8 bytes here, so all three header fields can be read.
  const std::uint32_t cert_len = le32(table.data());
  if (cert_len < kCertHeaderSize || cert_len > table.size() || le16(table.data() + 4) != kCertRevision ||
      le16(table.data() + 6) != kCertTypePkcsSignedData) {
    note("certificate entry header is malformed");
    return Refusal{kInvalid};
  }

  // Parsing moves p to the end of the signature, where the padding check below starts. That check
  // runs to the end of the table, not just to cert_len.
  const unsigned char* p = table.data() + kCertHeaderSize;
  Owned<PKCS7, PKCS7_free> p7(d2i_PKCS7(nullptr, &p, static_cast<long>(cert_len - kCertHeaderSize)));
  if (!p7) {
    note(util::fill("signature does not parse: {}", openssl_error()));
    return Refusal{kInvalid};
  }
  // Only zero padding may follow the signature: nothing unsigned rides along.
  for (const unsigned char* q = p; q < table.data() + table.size(); ++q) {
    if (*q != 0) {
      note("unexpected bytes after the signature");
      return Refusal{kInvalid};
    }
  }

  IndirectData indirect;
  if (auto r = read_indirect_data(p7.get(), indirect)) return r;
  if (indirect.digest_nid != NID_sha256 || indirect.digest.size() != kSha256Size) {
    note(util::fill("image digest algorithm {} refused", OBJ_nid2sn(indirect.digest_nid)));
    return Refusal{kInvalid};
  }

  // One signer, whose digest is the only one the SignedData lists.
  STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(p7.get());
  // read_indirect_data() has already established that d.sign is set.
  STACK_OF(X509_ALGOR)* md_algs = p7->d.sign->md_algs;
  if (!infos || sk_PKCS7_SIGNER_INFO_num(infos) != 1 || !md_algs || sk_X509_ALGOR_num(md_algs) != 1) {
    return Refusal{kInvalid};
  }
  const int signer_md = algorithm_nid(sk_PKCS7_SIGNER_INFO_value(infos, 0)->digest_alg);
  if (!strong_digest(signer_md) || algorithm_nid(sk_X509_ALGOR_value(md_algs, 0)) != signer_md) {
    note("signer digest algorithm refused");
    return Refusal{kInvalid};
  }

  // Reads signed_bytes in place without copying. The length fits an int because the whole table is
  // at most 1 MiB.
  Owned<BIO, free_bio> content(BIO_new_mem_buf(indirect.signed_bytes, static_cast<int>(indirect.signed_len)));
  if (!content) return Refusal{kInvalid};
  // The chain is checked below with the code-signing rules, not S/MIME's.
  if (PKCS7_verify(p7.get(), nullptr, nullptr, content.get(), nullptr, PKCS7_NOVERIFY | PKCS7_BINARY) != 1) {
    note(util::fill("signature does not verify: {}", openssl_error()));
    return Refusal{kInvalid};
  }

  // The full read of the image comes only after the signature holds, so a bad signature is refused
  // without it.
  auto digest = image_digest(f, pe, EVP_sha256());
  if (!digest) return Refusal{kUnreadable};
  // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides.
  if (digest->size() != indirect.digest.size() ||
      CRYPTO_memcmp(digest->data(), indirect.digest.data(), digest->size()) != 0) {
    note("image digest does not match the signed one");
    return Refusal{kInvalid};
  }

  Owned<STACK_OF(X509), free_signer_stack> signers(PKCS7_get0_signers(p7.get(), nullptr, 0));
  if (!signers || sk_X509_num(signers.get()) != 1) return Refusal{kInvalid};
  return check_signer(p7.get(), sk_X509_value(signers.get(), 0), policy);
}

}  // namespace

// An empty result means the installer passed; otherwise the text is the reason to show. No
// standard exception leaves this function.
std::optional<std::string> verify_installer_signature(const std::filesystem::path& file, const SignaturePolicy& policy) {
  try {
    auto refusal = verify(file, policy);
    // Leaves no stale errors behind for other OpenSSL calls on this thread.
    ERR_clear_error();
    if (refusal) return refusal->reason;
    return std::nullopt;
  } catch (const std::exception& e) {
    // A failure such as running out of memory ends as a refusal, never as a pass.
    note(e.what());
    return std::string(kInvalid);
  }
}

}  // namespace platform
