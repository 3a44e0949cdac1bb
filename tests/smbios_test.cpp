// SPDX-License-Identifier: MIT
// The identity exports over SMBIOS tables built here: the real library reads
// each table through KAVREL_SMBIOS_TABLE; the structure walk and the string
// lookup are also driven directly; and where dmidecode is installed it reads
// the same tables for comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Kavrel.h"
#include "smbios.h"
#include "trace.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSystemInformationType = 1;
constexpr uint8_t kVendorType = 0x85;
// Several tables below leave this structure out and still expect their version to be found, so a
// table may also end simply where its bytes end.
constexpr uint8_t kEndOfTableType = 127;

// One structure: its type, the formatted bytes after the 4-byte header, and
// its strings.
struct Structure {
  uint8_t type = 0;
  // At most 251 bytes, since Encode stores this size plus the 4-byte header in a single length
  // byte.
  Bytes formatted;
  std::vector<std::string> strings;
};

void Append(Bytes* out, const Bytes& bytes) { out->insert(out->end(), bytes.begin(), bytes.end()); }

// Lays out the header (type, length, zero handle), the formatted bytes, each string with its NUL,
// and one more NUL that closes the string set. The length byte covers the header and formatted
// area but not the strings, so a reader has to scan for the double NUL to find the next structure.
Bytes Encode(const Structure& s) {
  Bytes out = {s.type, static_cast<uint8_t>(kavrel::kSmbiosHeaderSize + s.formatted.size()), 0x00, 0x00};
  Append(&out, s.formatted);
  for (const std::string& text : s.strings) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  // With no strings the set is still two NULs. The smallest structure, such as EndOfTable, is
  // therefore 4 + 2 = 6 bytes.
  if (s.strings.empty()) out.push_back(0);
  out.push_back(0);
  return out;
}

Bytes Table(const std::vector<Structure>& structures) {
  Bytes out;
  for (const Structure& s : structures) Append(&out, Encode(s));
  return out;
}

Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  Append(&out, b);
  return out;
}

// Cuts `drop` bytes off the end; the caller keeps `drop` at or below the size, because the
// subtraction is unsigned. The parameter is taken by value, so the caller's bytes stay whole.
Bytes Truncated(Bytes bytes, size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

// Formatted lengths of the BIOS Information structure in successive SMBIOS
// generations: 2.0, 2.4 (BIOS and controller release), 3.1 (extended ROM size).
enum class Layout : uint8_t { kSmbios20 = 0x12, kSmbios24 = 0x18, kSmbios31 = 0x1A };

// The enum value is the structure's whole formatted length, header included. For kSmbios20 that
// gives 0x12 - 4 = 14 bytes here, and Encode adds the 4 back into the length byte. Indexes into
// `formatted` are structure offsets less the header size. versionNumber is stored unchecked, which
// lets a case name a string that is absent.
Structure BiosInformation(Layout layout, uint8_t versionNumber, std::vector<std::string> strings) {
  Bytes formatted(static_cast<size_t>(layout) - kavrel::kSmbiosHeaderSize, 0);
  formatted[0] = 1;  // vendor
  formatted[kavrel::kBiosVersionOffset - kavrel::kSmbiosHeaderSize] = versionNumber;
  formatted[4] = 3;     // release date
  formatted[5] = 0x0F;  // ROM size
  return {kavrel::kBiosInformationType, formatted, std::move(strings)};
}

// The version is the second string, so the version field holds 2; vendor and release date take
// strings 1 and 3.
Structure BiosWithVersion(Layout layout, const std::string& version) {
  return BiosInformation(layout, 2, {"Firmware Works", version, "03/14/2024"});
}

Structure SystemInformation() {
  return {kSystemInformationType, Bytes(0x1B - kavrel::kSmbiosHeaderSize, 0), {"Maker", "Vehicle PC"}};
}

// A vendor structure built to mislead a walk that does not step over it by
// its formatted length: its zero handle looks like the end of a string set,
// and right after it the formatted area looks like a BIOS Information
// structure whose version is the string "decoy".
Structure VendorStructure() {
  // Read as a structure of its own, this is type 0, length 6, zero handle, then vendor 0 and
  // version 1. A walk that took the real handle for a double NUL would land exactly here and
  // report "decoy" instead of the version in the structure that follows.
  Bytes formatted = {kavrel::kBiosInformationType, 0x06, 0x00, 0x00, 0x00, 0x01};
  return {kVendorType, formatted, {"decoy"}};
}

Structure EndOfTable() { return {kEndOfTableType, {}, {}}; }

// A vendor structure padding a table to exactly `total` bytes.
Structure Padding(size_t tableSoFar, size_t total) {
  // Four header bytes, the string's NUL and the NUL closing the set. `total` must be at least
  // tableSoFar + 6, or the unsigned string length below wraps around.
  const size_t overhead = kavrel::kSmbiosHeaderSize + 2;
  return {0x80, {}, {std::string(total - tableSoFar - overhead, 'p')}};
}

// The BIOS structure comes first and takes 59 bytes: 26 formatted, then strings of 15, 6 and 11
// bytes with their NULs, then the closing NUL. Its version would still be found in a table cut
// short at the limit, so a missing version shows that the table was refused as a whole.
Bytes PaddedTable(size_t total) {
  const Bytes head = Table({BiosWithVersion(Layout::kSmbios31, "PAD.1")});
  return Concat(head, Encode(Padding(head.size(), total)));
}

using Wide = std::vector<unsigned short>;

Wide Widen(const std::string& narrow) {
  Wide wide;
  // Going through unsigned char keeps 0xE9 as 0x00E9. Where char is signed, a direct conversion
  // would extend the sign and give 0xFFE9.
  for (char c : narrow) wide.push_back(static_cast<unsigned char>(c));
  return wide;
}

// The characters before the first NUL (all of them when there is none).
Wide UpToNul(const Wide& buffer) { return Wide(buffer.begin(), std::find(buffer.begin(), buffer.end(), 0)); }

// A temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = ::testing::TempDir() + "kavrel_smbios_XXXXXX";
    // mkdtemp replaces the X characters in `pattern` itself. On failure the path stays empty,
    // which SetUp checks before a test body runs and which the destructor takes as no directory to
    // remove.
    path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~TempDir() {
    // The files go first because rmdir removes only an empty directory. A name written more than
    // once is listed more than once, and the repeated remove just fails without effect.
    for (const std::string& file : files_) std::remove(file.c_str());
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string file = path_ + "/" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the library opens the file. Opening it also truncates, so a shorter table leaves no tail of
    // a longer one written earlier under the same name.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    files_.push_back(file);
    return file;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Points the library at a table file for the test's lifetime.
class SmbiosTableTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test writes its table to a
  // path built from an empty directory name.
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  // The variable belongs to the whole process. It is cleared before dir_ is destroyed, so it does
  // not go on naming a deleted file in later tests.
  void TearDown() override { ::unsetenv("KAVREL_SMBIOS_TABLE"); }

  // A test may call this repeatedly: the path stays the same and only the contents change. The
  // size limit test relies on the library reading the file again at each call.
  void UseTable(const Bytes& table) { UseFile(dir_.Write("table.bin", table)); }
  void UseFile(const std::string& file) { ::setenv("KAVREL_SMBIOS_TABLE", file.c_str(), 1); }

  TempDir dir_;
};

// ---- Tables through the real exports --------------------------------------

struct TableCase {
  const char* name;
  Bytes table;
  // True even when the version comes out empty, as with string number 0 or a number past the last
  // string. False means that no complete BIOS structure reaching its version byte was found, and
  // then the exports return 0.
  bool found;           // a BIOS Information structure with its version field
  std::string version;  // the version string it names
  int smbiosMajor;      // the entry point dmidecode is given
};

const std::string kVersion = "1.07.B2";

// The malformed cases fix where the walk gives up. A bad structure before the BIOS one hides it,
// since there is no resynchronising after a length byte of 2, while a bad structure after it does
// no harm. In TypeZeroTooShortForVersion the length is 5, so offset 5 already holds the 'F' of the
// vendor string, and reading it as a string number would be wrong.
std::vector<TableCase> TableCases() {
  // This is 53 bytes: 18 formatted, 15 for the vendor, 8 for the version, 11 for the date and the
  // closing NUL. Dropping 15 leaves 38, which ends after "1.07." inside the version; keeping only
  // 10 ends within the formatted area; dropping 1 removes just the second of the final NULs.
  const Bytes bios20 = Encode(BiosWithVersion(Layout::kSmbios20, kVersion));
  return {
      {"Smbios20TypeZeroFirst",
       Table({BiosWithVersion(Layout::kSmbios20, kVersion), SystemInformation(), EndOfTable()}), true, kVersion, 2},
      {"Smbios24TypeZeroFirst", Table({BiosWithVersion(Layout::kSmbios24, "A04"), EndOfTable()}), true, "A04", 2},
      {"Smbios31TypeZeroFirst",
       Table({BiosWithVersion(Layout::kSmbios31, "F.10 rev 3"), SystemInformation(), EndOfTable()}), true,
       "F.10 rev 3", 3},
      {"TypeZeroAfterSystemInformation",
       Table({SystemInformation(), BiosWithVersion(Layout::kSmbios31, kVersion), EndOfTable()}), true, kVersion, 3},
      {"TypeZeroAfterVendorStructure",
       Table({VendorStructure(), BiosWithVersion(Layout::kSmbios31, kVersion), EndOfTable()}), true, kVersion, 3},
      {"FirstOfTwoTypeZero",
       Table({BiosWithVersion(Layout::kSmbios24, "first"), BiosWithVersion(Layout::kSmbios24, "second")}), true,
       "first", 3},
      {"VersionNumberZero", Table({BiosInformation(Layout::kSmbios24, 0, {"Firmware Works"}), EndOfTable()}), true,
       "", 3},
      {"VersionNumberPastLastString",
       Table({BiosInformation(Layout::kSmbios24, 3, {"Firmware Works", "1.0"}), EndOfTable()}), true, "", 3},
      {"VersionNumberWithEmptyStringSet", Table({BiosInformation(Layout::kSmbios24, 2, {}), EndOfTable()}), true, "",
       3},
      {"VersionBytesAsStored", Table({BiosWithVersion(Layout::kSmbios24, "R\xE9v\x01 2 ")}), true, "R\xE9v\x01 2 ", 3},
      {"LaterStructureTruncated",
       Concat(bios20, Truncated(Encode(SystemInformation()), 3)), true, kVersion, 2},
      {"NoTypeZero", Table({SystemInformation(), VendorStructure(), EndOfTable()}), false, "", 3},
      {"EmptyTable", {}, false, "", 3},
      {"ShorterThanAHeader", {0x00, 0x12, 0x00}, false, "", 3},
      {"TruncatedInFormattedArea", Truncated(bios20, bios20.size() - 10), false, "", 2},
      {"EndsWithoutDoubleNul", Truncated(bios20, 1), false, "", 2},
      {"EndsInsideVersionString", Truncated(bios20, 15), false, "", 2},
      {"LengthByteBelowHeader", Concat({kSystemInformationType, 0x02, 0x00, 0x00, 0x00, 0x00}, bios20), false, "",
       2},
      {"TypeZeroTooShortForVersion", Table({{kavrel::kBiosInformationType, {0x01}, {"Firmware Works"}}}), false, "",
       3},
      {"TableOfZeros", Bytes(64, 0), false, "", 3},
  };
}

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it,
// failures would show a dump of the object's bytes.
void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

class TableCaseTest : public SmbiosTableTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(TableCaseTest, ExportsReadTheVersionFromTheTable) {
  const TableCase& c = GetParam();
  UseTable(c.table);

  char narrow[64];
  // The filler shows whether a call wrote anything. On success the string comparison below also
  // depends on the export storing its own NUL, as the buffer holds none beforehand.
  std::memset(narrow, 'x', sizeof narrow);
  const char* untouched = "xxxxxxxx";
  const unsigned char result = Get_BIOS_Version(narrow, sizeof narrow);

  Wide wide(64, 'x');
  const unsigned char wideResult = Get_BIOS_Version_W(wide.data(), static_cast<unsigned int>(wide.size()));

  std::string direct;
  // The direct call runs on the same bytes, without the environment variable and the file, so a
  // mismatch between it and the exports points at the reading of the table rather than the
  // parsing.
  EXPECT_EQ(kavrel::FindBiosVersion(c.table.data(), c.table.size(), &direct), c.found);
  if (c.found) {
    EXPECT_EQ(result, 1);
    EXPECT_EQ(std::string(narrow), c.version);
    EXPECT_EQ(wideResult, 1);
    EXPECT_EQ(UpToNul(wide), Widen(c.version));
    EXPECT_EQ(direct, c.version);
  } else {
    EXPECT_EQ(result, 0);
    // When no version is found the narrow buffer is left as it was. This differs from a version
    // that is too long, where the first byte is set to NUL.
    EXPECT_EQ(std::memcmp(narrow, untouched, std::strlen(untouched)), 0);
    EXPECT_EQ(wideResult, 0);
    EXPECT_EQ(wide, Wide(64, 'x'));
  }
}

// ---- Agreement with dmidecode ----------------------------------------------

std::string FindProgram(const std::string& name) {
  // The system directories are added because an ordinary user's PATH often lacks them. An unset
  // PATH gives a leading empty entry, which the `end > start` test skips.
  std::string dirs = std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") + ":/usr/sbin:/sbin";
  size_t start = 0;
  while (start <= dirs.size()) {
    // find returns npos for the last directory, and min turns that into the end of the string.
    // With "/bin:/sbin" the entries are 0 to 4 and 5 to 10; start then becomes 11 and the loop
    // ends.
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Writes the low byte first, so 0x1234 with width 2 is stored as 34 12. The vector must already
// reach offset + width, as nothing is grown here.
void PutLittleEndian(Bytes* out, size_t offset, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) (*out)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Makes the bytes from `from` to `to` sum to zero, through the byte at `at`.
void PutChecksum(Bytes* out, size_t at, size_t from, size_t to) {
  // The byte at `at` lies inside the summed range and must still be zero, or its old value would
  // be counted. If the other bytes sum to 0xF0, it becomes 0x10 and the total wraps to zero.
  uint8_t sum = 0;
  for (size_t i = from; i < to; ++i) sum = static_cast<uint8_t>(sum + (*out)[i]);
  (*out)[at] = static_cast<uint8_t>(-sum);
}

size_t CountStructures(const Bytes& table) {
  size_t count = 0;
  const kavrel::SmbiosTable view{table.data(), table.size()};
  // A size of 0 marks the end of the table or a malformed structure, so the count covers the
  // well-formed structures before that point. Each pass advances by a nonzero size, which
  // guarantees that the loop ends.
  for (size_t offset = 0, size; (size = kavrel::SmbiosStructureSize(view, offset)) != 0; offset += size) ++count;
  return count;
}

// dmidecode's dump file: an entry point at offset 0 that places the table at
// offset 0x20, and the table there.
constexpr size_t kDumpTableOffset = 0x20;

Bytes DumpFile(const Bytes& table, int smbiosMajor) {
  // Both entry points, 0x18 and 0x1F bytes long, fit below the table offset. The zero fill
  // supplies the fields not set here and the zero checksum bytes PutChecksum needs.
  Bytes dump(kDumpTableOffset, 0);
  if (smbiosMajor >= 3) {
    std::memcpy(dump.data(), "_SM3_", 5);
    dump[0x06] = 0x18;  // entry point length
    dump[0x07] = 3;
    dump[0x08] = 2;
    dump[0x0A] = 1;  // entry point revision
    PutLittleEndian(&dump, 0x0C, table.size(), 4);
    PutLittleEndian(&dump, 0x10, kDumpTableOffset, 8);
    // The checksum comes last, since any field stored afterwards would break the zero sum.
    PutChecksum(&dump, 0x05, 0, 0x18);
  } else {
    std::memcpy(dump.data(), "_SM_", 4);
    dump[0x05] = 0x1F;  // entry point length
    dump[0x06] = 2;
    dump[0x07] = 8;
    std::memcpy(dump.data() + 0x10, "_DMI_", 5);
    // Two bytes hold the length here, against four in the other entry point, so a table given
    // major version 2 has to stay below 64 KiB.
    PutLittleEndian(&dump, 0x16, table.size(), 2);
    PutLittleEndian(&dump, 0x18, kDumpTableOffset, 4);
    PutLittleEndian(&dump, 0x1C, CountStructures(table), 2);
    dump[0x1E] = 0x28;  // BCD revision 2.8
    // The inner checksum has to precede the outer one: byte 0x15 lies within the range 0 to 0x1F
    // that the outer sum covers, and setting it later would spoil that sum.
    PutChecksum(&dump, 0x15, 0x10, 0x1F);
    PutChecksum(&dump, 0x04, 0, 0x1F);
  }
  return Concat(dump, table);
}

// dmidecode's reading of the first BIOS version in the table (it prints one
// line for each BIOS Information structure); empty when it finds none.
std::string DmidecodeBiosVersion(const std::string& program, const std::string& dumpFile) {
  const std::string command = "'" + program + "' --from-dump '" + dumpFile + "' -s bios-version 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  // This text matches no version in the tables, nor the empty result of a table without one, so a
  // failed popen shows up as a mismatch and cannot pass for agreement.
  if (pipe == nullptr) return "<popen failed>";
  std::string output;
  char chunk[256];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  ::pclose(pipe);
  // With no newline find gives npos and substr keeps the whole output, which is empty when nothing
  // was printed.
  return output.substr(0, output.find('\n'));
}

bool Printable(const std::string& text) {
  // A byte such as 0xE9 fails whichever way char is signed: it is negative and below 0x20, or
  // positive and not below 0x7F.
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// dmidecode shows a missing string and a non-printable byte in its own way:
// those tables are not compared.
std::vector<TableCase> ComparableCases() {
  std::vector<TableCase> cases = TableCases();
  // Only cases that are found can be dropped. Those without a usable BIOS structure also have an
  // empty version but stay in, because there both sides should report nothing.
  cases.erase(std::remove_if(cases.begin(), cases.end(),
                             [](const TableCase& c) { return c.found && (c.version.empty() || !Printable(c.version)); }),
              cases.end());
  return cases;
}

// A separate class gives these tests their own suite, so they can be instantiated with the reduced
// list while TableCaseTest runs over every table.
class DmidecodeTest : public TableCaseTest {};

TEST_P(DmidecodeTest, ReadsTheSameVersion) {
  const TableCase& c = GetParam();
  const std::string dmidecode = FindProgram("dmidecode");
  if (dmidecode.empty()) GTEST_SKIP() << "dmidecode is not installed";

  UseTable(c.table);
  // Zeroed rather than filled with 'x': a call that finds nothing leaves the buffer alone, and it
  // then compares as the empty string dmidecode is expected to give.
  char narrow[64] = {};
  const unsigned char result = Get_BIOS_Version(narrow, sizeof narrow);
  const std::string dump = dir_.Write("dump.bin", DumpFile(c.table, c.smbiosMajor));

  EXPECT_EQ(result, c.found ? 1 : 0);
  EXPECT_EQ(std::string(narrow), DmidecodeBiosVersion(dmidecode, dump));
}

// The name becomes part of the test name, so each case name must be unique and made of letters,
// digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<TableCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Tables, TableCaseTest, ::testing::ValuesIn(TableCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Tables, DmidecodeTest, ::testing::ValuesIn(ComparableCases()), CaseName);

// ---- Capacity of the caller's buffer ---------------------------------------

const std::string kLongVersion = "VEHICLE-PC-FIRMWARE-2024.11.05-BUILD-042";

struct CapacityCase {
  int nSize;
  bool fits;
};

TEST_F(SmbiosTableTest, NarrowCapacityTakesTheStringAndItsNul) {
  ASSERT_EQ(kLongVersion.size(), 40u);
  UseTable(Table({BiosWithVersion(Layout::kSmbios31, kLongVersion), EndOfTable()}));
  const int length = static_cast<int>(kLongVersion.size());
  // The version has 40 characters, so 40 is one short because of the NUL and 41 is the smallest
  // capacity that works. A refused call returns 0 and leaves an empty string, not a shortened one.
  const CapacityCase cases[] = {{32, false}, {length - 1, false}, {length, false}, {length + 1, true}, {1, false}};
  for (const CapacityCase& c : cases) {
    SCOPED_TRACE(c.nSize);
    // Eight elements beyond the stated capacity let a write past it show as a changed 'x' while
    // staying inside the allocation.
    std::vector<char> buffer(static_cast<size_t>(c.nSize) + 8, 'x');
    const unsigned char result = Get_BIOS_Version(buffer.data(), c.nSize);
    EXPECT_EQ(result, c.fits ? 1 : 0);
    EXPECT_EQ(std::string(buffer.data()), c.fits ? kLongVersion : "");
    // Nothing beyond the string's NUL (or the emptied first byte) is written.
    const size_t written = c.fits ? kLongVersion.size() + 1 : 1;
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(written), buffer.end(), [](char b) { return b == 'x'; }));
  }
}

TEST_F(SmbiosTableTest, NarrowRefusesNullBufferAndNonPositiveCapacityWithoutWriting) {
  UseTable(Table({BiosWithVersion(Layout::kSmbios31, kVersion)}));
  EXPECT_EQ(Get_BIOS_Version(nullptr, 64), 0);
  // With no room for even a NUL, the export must not empty the buffer as it does for a capacity
  // that is positive but too small.
  for (int nSize : {0, -1, -64000}) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Get_BIOS_Version(buffer, nSize), 0) << nSize;
    EXPECT_EQ(std::memcmp(buffer, "xxxxxxxx", sizeof buffer), 0) << nSize;
  }
}

TEST_F(SmbiosTableTest, WideCapacityInCharactersLeavesTheBufferUnwrittenWhenShort) {
  UseTable(Table({BiosWithVersion(Layout::kSmbios31, kLongVersion), EndOfTable()}));
  const int length = static_cast<int>(kLongVersion.size());
  // The capacity counts characters, not bytes: 41 is enough although the text and its NUL take 82
  // bytes where unsigned short is two bytes wide.
  const CapacityCase cases[] = {{0, false}, {32, false}, {length, false}, {length + 1, true}, {200, true}};
  for (const CapacityCase& c : cases) {
    SCOPED_TRACE(c.nSize);
    Wide buffer(static_cast<size_t>(c.nSize) + 8, 'x');
    const unsigned char result = Get_BIOS_Version_W(buffer.data(), static_cast<unsigned int>(c.nSize));
    EXPECT_EQ(result, c.fits ? 1 : 0);
    // The whole buffer is compared, so a refused call may not store even a leading NUL, unlike the
    // narrow export.
    Wide expected(buffer.size(), 'x');
    if (c.fits) {
      const Wide version = Widen(kLongVersion);
      std::copy(version.begin(), version.end(), expected.begin());
      expected[version.size()] = 0;
    }
    EXPECT_EQ(buffer, expected);
  }
  EXPECT_EQ(Get_BIOS_Version_W(nullptr, 200), 0);
}

TEST_F(SmbiosTableTest, WideMapsEachByteToTheCharacterOfTheSameValue) {
  std::string allBytes;
  // The counter is an int because a uint8_t could never exceed 0xFF and the loop would not end.
  // NUL cannot be among the bytes, as it would terminate the string in the table.
  for (int b = 0x20; b <= 0xFF; ++b) allBytes.push_back(static_cast<char>(b));
  UseTable(Table({BiosWithVersion(Layout::kSmbios31, allBytes)}));
  // Exactly large enough: 224 characters, from 0x20 to 0xFF, plus the NUL.
  Wide buffer(allBytes.size() + 1, 'x');
  ASSERT_EQ(Get_BIOS_Version_W(buffer.data(), static_cast<unsigned int>(buffer.size())), 1);
  for (size_t i = 0; i < allBytes.size(); ++i) EXPECT_EQ(buffer[i], 0x20 + i) << i;
  EXPECT_EQ(buffer.back(), 0);
}

// ---- Table source and size limit ---------------------------------------------

TEST_F(SmbiosTableTest, UnreadableTableFileGivesNothing) {
  // The variable is set but names no file. Both exports then have to fail; a version here would
  // mean that the data came from some other source.
  UseFile(dir_.path() + "/missing.bin");
  char narrow[8];
  std::memset(narrow, 'x', sizeof narrow);
  EXPECT_EQ(Get_BIOS_Version(narrow, sizeof narrow), 0);
  EXPECT_EQ(std::memcmp(narrow, "xxxxxxxx", sizeof narrow), 0);
  unsigned short wide[8] = {};
  EXPECT_EQ(Get_BIOS_Version_W(wide, 8), 0);
}

TEST_F(SmbiosTableTest, TablesBelowTheLimitAreReadWholeAndLargerOnesRefused) {
  struct SizeCase {
    size_t size;
    bool read;
  };
  // The limit itself is already refused, so the largest table accepted is one byte smaller.
  const SizeCase cases[] = {{kavrel::kSmbiosTableLimit - 1, true},
                            {kavrel::kSmbiosTableLimit, false},
                            {kavrel::kSmbiosTableLimit + 1, false},
                            {4 * kavrel::kSmbiosTableLimit, false}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.size);
    const Bytes table = PaddedTable(c.size);
    ASSERT_EQ(table.size(), c.size);
    UseTable(table);
    char narrow[16] = {};
    EXPECT_EQ(Get_BIOS_Version(narrow, sizeof narrow), c.read ? 1 : 0);
    EXPECT_EQ(std::string(narrow), c.read ? "PAD.1" : "");
  }
}

// The library-wide copy behind the exports lives in the shared library; its
// trace switch is driven here on the white-box copy.
TEST_F(SmbiosTableTest, OversizedTableIsTracedOnlyWhileTracing) {
  const std::string overflow = "Return global_buffer would overflow.  Abort initialization of raw SMBIOS data.\n";
  struct TraceCase {
    size_t size;
    bool tracing;
    bool read;
    std::string output;
  };
  const TraceCase cases[] = {{kavrel::kSmbiosTableLimit, true, false, overflow},
                             {kavrel::kSmbiosTableLimit, false, false, ""},
                             {kavrel::kSmbiosTableLimit - 1, true, true, ""}};
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << (c.tracing ? " tracing" : " quiet"));
    UseTable(PaddedTable(c.size));
    // Tracing is state that outlives a call, so each case first switches it off and then turns it
    // on only if the case asks for it.
    kavrel::StopTrace();
    if (c.tracing) kavrel::StartTrace(nullptr);
    std::string version;
    ::testing::internal::CaptureStdout();
    const bool read = kavrel::ReadBiosVersion(&version);
    // The capture is ended before tracing is stopped, so the compared text holds only what was
    // printed up to the end of ReadBiosVersion.
    const std::string output = ::testing::internal::GetCapturedStdout();
    kavrel::StopTrace();
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(output, c.output);
  }
}

TEST_F(SmbiosTableTest, ConcurrentCallsEachReadTheWholeVersion) {
  // The table and the environment variable are set before any thread starts, because changing the
  // environment while other threads read it is a data race.
  UseTable(Table({SystemInformation(), BiosWithVersion(Layout::kSmbios31, kLongVersion), EndOfTable()}));
  constexpr int kThreads = 4;
  constexpr int kCalls = 50;
  // Each thread increments only its own element, so no lock or atomic is needed; the totals are
  // read after every thread has been joined.
  std::vector<int> good(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &good] {
      for (int i = 0; i < kCalls; ++i) {
        char narrow[64] = {};
        unsigned short wide[64] = {};
        // The wide buffer starts zeroed, so finding the version's final '2' at index 39 shows that
        // the text was written as far as its last character.
        if (Get_BIOS_Version(narrow, sizeof narrow) == 1 && narrow == kLongVersion &&
            Get_BIOS_Version_W(wide, 64) == 1 && wide[kLongVersion.size() - 1] == '2')
          ++good[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good, std::vector<int>(kThreads, kCalls));
}

// ---- Library version ---------------------------------------------------------

TEST(DllVersionTest, StoresOneZeroOnlyWhenBothPointersAreGiven) {
  // -1 differs from both values the call stores, so it tells an untouched variable from one set to
  // 1 or 0.
  int major = -1;
  int minor = -1;
  Get_DLL_Version(&major, &minor);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);

  struct NullCase {
    bool majorGiven;
    bool minorGiven;
  };
  // One null pointer is enough to suppress both stores; the variable whose address was given must
  // keep its -1 as well.
  for (const NullCase& c : {NullCase{true, false}, NullCase{false, true}, NullCase{false, false}}) {
    int keptMajor = -1;
    int keptMinor = -1;
    Get_DLL_Version(c.majorGiven ? &keptMajor : nullptr, c.minorGiven ? &keptMinor : nullptr);
    EXPECT_EQ(keptMajor, -1);
    EXPECT_EQ(keptMinor, -1);
  }
}

// ---- The walk and the string lookup ----------------------------------------

TEST(SmbiosWalkTest, CursorContinuesFromTheLastFoundStructure) {
  const Structure memoryA{17, {0xA0}, {"DIMM A"}};
  const Structure memoryB{17, {0xB0}, {"DIMM B"}};
  const Bytes table = Table({memoryA, SystemInformation(), memoryB, EndOfTable()});
  const kavrel::SmbiosTable view{table.data(), table.size()};
  const Bytes expectedA = Encode(memoryA);
  const Bytes expectedB = Encode(memoryB);

  struct Step {
    bool restart;
    const Bytes* expected;  // null: not found
  };
  const Step steps[] = {{true, &expectedA}, {false, &expectedB}, {false, nullptr}, {true, &expectedA}};
  // This lies far beyond the 77-byte table. The first step restarts, so the search must ignore the
  // value and begin at offset 0.
  uint32_t cursor = 12345;
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    Bytes out(256, 0xEE);
    // Capacity goes in as the buffer's size and comes back as the structure's size, or 0 when
    // nothing is found, so it has to be set afresh for every step.
    uint32_t capacity = static_cast<uint32_t>(out.size());
    const bool found = kavrel::FindSmbiosStructure(view, &cursor, 17, out.data(), &capacity, steps[i].restart);
    EXPECT_EQ(found, steps[i].expected != nullptr);
    if (steps[i].expected == nullptr) {
      EXPECT_EQ(capacity, 0u);
      continue;
    }
    ASSERT_EQ(capacity, steps[i].expected->size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + capacity), *steps[i].expected);
    // The byte just after the copied structure keeps its filler, so no more than the reported size
    // was written.
    EXPECT_EQ(out[capacity], 0xEE);
  }
}

TEST(SmbiosWalkTest, StructureMustBeSmallerThanTheCapacity) {
  const Bytes table = Table({SystemInformation(), BiosWithVersion(Layout::kSmbios24, kVersion)});
  const kavrel::SmbiosTable view{table.data(), table.size()};
  const uint32_t systemSize = static_cast<uint32_t>(Encode(SystemInformation()).size());
  // The system structure takes 45 bytes and the BIOS structure the remaining 59. Capacities 58 and
  // 59 are therefore refused and 60 is the first accepted, an exact fit not being enough.
  const uint32_t size = static_cast<uint32_t>(table.size()) - systemSize;

  for (uint32_t given : {size - 1, size, size + 1}) {
    SCOPED_TRACE(given);
    Bytes out(given, 0);
    uint32_t capacity = given;
    uint32_t cursor = 0;
    const bool found =
        kavrel::FindSmbiosStructure(view, &cursor, kavrel::kBiosInformationType, out.data(), &capacity, true);
    EXPECT_EQ(found, given > size);
    EXPECT_EQ(capacity, found ? size : 0u);
    // A structure too large for the buffer keeps the cursor on it.
    EXPECT_EQ(cursor, found ? table.size() : systemSize);
  }
}

TEST(SmbiosWalkTest, StringNumbersCountFromOne) {
  const Bytes withStrings = Encode({kSystemInformationType, {0x01, 0x02}, {"A", "BB", "CCC"}});
  const Bytes noStrings = Encode({kSystemInformationType, {0x01, 0x02}, {}});
  // Without its closing NULs the last string runs to the structure's end.
  const Bytes unterminated = Truncated(withStrings, 2);
  struct LookupCase {
    const Bytes* structure;
    uint8_t number;
    std::string expected;
  };
  // Number 0 means no string, and numbers past the last one also give an empty result. In the
  // unterminated copy "BB" still has its NUL and is returned, while "CCC" has none and comes back
  // empty.
  const LookupCase cases[] = {
      {&withStrings, 0, ""},  {&withStrings, 1, "A"}, {&withStrings, 2, "BB"}, {&withStrings, 3, "CCC"},
      {&withStrings, 4, ""},  {&withStrings, 255, ""}, {&noStrings, 1, ""},     {&unterminated, 2, "BB"},
      {&unterminated, 3, ""},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "number " << int{c.number} << " of " << c.structure->size() << " bytes");
    // An exact-size copy: any read past the structure is a read past the heap block.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[c.structure->size()]);
    std::memcpy(exact.get(), c.structure->data(), c.structure->size());
    EXPECT_EQ(kavrel::GetSmbiosString(c.number, exact.get(), c.structure->size()), c.expected);
  }
}

TEST(SmbiosWalkTest, MalformedStructuresEndTheWalk) {
  struct SizeCase {
    const char* name;
    Bytes table;
    size_t size;
  };
  const Bytes system = Encode(SystemInformation());
  // A size of 0 is how the walk is told to stop. The smallest valid structure is a 4-byte header
  // with two NULs; taking away one of them, or declaring a length of 8 in these 6 bytes, makes it
  // malformed.
  const SizeCase cases[] = {
      {"well formed", system, system.size()},
      {"three bytes", {kSystemInformationType, 0x04, 0x00}, 0},
      {"length byte 3", {kSystemInformationType, 0x03, 0x00, 0x00, 0x00, 0x00}, 0},
      {"formatted area past the end", {kSystemInformationType, 0x08, 0x00, 0x00, 0x00, 0x00}, 0},
      {"no double NUL", Truncated(system, 1), 0},
      {"single NUL after formatted area", {kSystemInformationType, 0x04, 0x00, 0x00, 0x00}, 0},
      {"smallest structure", {kSystemInformationType, 0x04, 0x00, 0x00, 0x00, 0x00}, 6},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(c.table.size(), 1)]);
    // The copy fills its heap block exactly, so a memory checker can catch a scan for the double
    // NUL that runs past the table.
    std::copy(c.table.begin(), c.table.end(), exact.get());
    EXPECT_EQ(kavrel::SmbiosStructureSize({exact.get(), c.table.size()}, 0), c.size);
  }
}

}  // namespace
