// SPDX-License-Identifier: MIT
// The firmware's SMBIOS table on Windows: the system firmware table first, WMI
// when the system does not offer it, or a file named by KAVREL_SMBIOS_TABLE.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/smbios_source.h"
#include "platform/win32/firmware_tables.h"

namespace kavrel::platform {

namespace {

constexpr const char* kTableOverrideVariable = "KAVREL_SMBIOS_TABLE";

// Provider signature 'RSMB'. Its block starts with an 8-byte header: calling
// method, SMBIOS major and minor version, DMI revision, then the table's length
// (32 bits, little-endian); the table follows.
constexpr DWORD kRawSmbiosProvider = 0x52534D42;
constexpr size_t kRawSmbiosHeaderSize = 8;
constexpr size_t kRawSmbiosLengthOffset = 4;

// The variant type of a one-dimensional array of unsigned bytes.
constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

const char* TableOverride() {
  const char* path = std::getenv(kTableOverrideVariable);
  return (path != nullptr && *path != '\0') ? path : nullptr;
}

bool ReadTableFile(const char* path, uint8_t* buffer, size_t capacity, size_t* length) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  *length = std::fread(buffer, 1, capacity, file);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

size_t CopyPrefix(const uint8_t* from, size_t count, uint8_t* buffer, size_t capacity) {
  const size_t n = std::min(count, capacity);
  std::memcpy(buffer, from, n);
  return n;
}

// Owns one reference to a COM interface.
template <class Interface>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  Interface** out() { return &pointer_; }
  void** outVoid() { return reinterpret_cast<void**>(&pointer_); }
  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// COM for the calling thread in the multithreaded model, for one scope.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  bool Joined() const { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
};

class Variant {
 public:
  Variant() { VariantInit(&value_); }
  ~Variant() { VariantClear(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;

  VARIANT* get() { return &value_; }

 private:
  VARIANT value_;
};

class Bstr {
 public:
  explicit Bstr(const wchar_t* text) : text_(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(text_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  BSTR get() const { return text_; }

 private:
  BSTR text_;
};

bool ReadProperty(IWbemClassObject* instance, const wchar_t* name, Variant* value) {
  return SUCCEEDED(instance->Get(name, 0, value->get(), nullptr, nullptr));
}

bool CopyByteArray(SAFEARRAY* array, uint8_t* buffer, size_t capacity, size_t* length) {
  LONG lower = 0;
  LONG upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) return false;
  const size_t count = upper >= lower ? static_cast<size_t>(upper - lower) + 1 : 0;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return false;
  *length = CopyPrefix(static_cast<const uint8_t*>(data), count, buffer, capacity);
  SafeArrayUnaccessData(array);
  return true;
}

// The instance's table, after its version properties; false when the
// instance does not carry them.
bool CopyInstanceTable(IWbemClassObject* instance, uint8_t* buffer, size_t capacity, size_t* length) {
  Variant major;
  Variant minor;
  Variant data;
  if (!ReadProperty(instance, L"SmbiosMajorVersion", &major) || !ReadProperty(instance, L"SmbiosMinorVersion", &minor)) {
    return false;
  }
  if (!ReadProperty(instance, L"SMBiosData", &data) || data.get()->vt != kByteArray) return false;
  return CopyByteArray(data.get()->parray, buffer, capacity, length);
}

}  // namespace

bool ReadSmbiosFromFirmwareTable(uint8_t* buffer, size_t capacity, size_t* length) {
  const UINT size = GetSystemFirmwareTable(kRawSmbiosProvider, 0, nullptr, 0);
  if (size <= kRawSmbiosHeaderSize) return false;
  std::vector<uint8_t> block(size);
  const UINT got = GetSystemFirmwareTable(kRawSmbiosProvider, 0, block.data(), size);
  if (got <= kRawSmbiosHeaderSize || got > size) return false;
  uint32_t tableLength = 0;
  std::memcpy(&tableLength, block.data() + kRawSmbiosLengthOffset, sizeof tableLength);
  const size_t present = std::min<size_t>(tableLength, got - kRawSmbiosHeaderSize);
  *length = CopyPrefix(block.data() + kRawSmbiosHeaderSize, present, buffer, capacity);
  return true;
}

bool ReadSmbiosFromWmi(uint8_t* buffer, size_t capacity, size_t* length) {
  *length = 0;
  ComApartment com;
  if (!com.Joined()) return false;
  ComRef<IWbemLocator> locator;
  if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              locator.outVoid()))) {
    return false;
  }
  const Bstr nameSpace(L"ROOT\\WMI");
  ComRef<IWbemServices> services;
  if (FAILED(locator->ConnectServer(nameSpace.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.out()))) {
    return false;
  }
  if (FAILED(CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE))) {
    return false;
  }
  const Bstr className(L"MSSMBios_RawSMBiosTables");
  ComRef<IEnumWbemClassObject> instances;
  if (FAILED(services->CreateInstanceEnum(className.get(), 0, nullptr, instances.out()))) return false;

  // From here on, an instance without a table leaves the copy empty.
  ComRef<IWbemClassObject> instance;
  ULONG returned = 0;
  if (FAILED(instances->Next(static_cast<long>(WBEM_INFINITE), 1, instance.out(), &returned)) || returned == 0) {
    return true;
  }
  if (!CopyInstanceTable(instance.get(), buffer, capacity, length)) *length = 0;
  return true;
}

bool ReadSmbiosTable(uint8_t* buffer, size_t capacity, size_t* length) {
  if (const char* path = TableOverride()) return ReadTableFile(path, buffer, capacity, length);
  return ReadSmbiosFromFirmwareTable(buffer, capacity, length) || ReadSmbiosFromWmi(buffer, capacity, length);
}

// Windows offers the raw table to every user, so there is no decoded copy to
// fall back on.
bool ReadDecodedBiosVersion(std::string*) { return false; }

}  // namespace kavrel::platform
