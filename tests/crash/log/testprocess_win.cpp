/*
 * Starts the running executable again through CreateProcessW and follows it by its process handle,
 * which stays open until the destructor, so Wait can be called again after the child's end. Kill
 * and Wait agree through the exit code alone: Kill ends the child with kKilledCode, and Wait turns
 * that code into -1.
 */
#include "testprocess.h"

#include <windows.h>

namespace quorvel::crash::test {
namespace {

std::wstring SelfPath() {
  wchar_t path[32768];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, 32768);
  return std::wstring(path, n);
}

// A child that exits with 99 by itself also reads as killed; the writer role returns 0 or 1.
constexpr DWORD kKilledCode = 99;

}  // namespace

struct ChildProcess::Native {
  PROCESS_INFORMATION info{};
  bool started = false;
};

// Arguments are quoted whole; none of the tests' holds a quote.
ChildProcess::ChildProcess(const std::vector<std::string>& arguments) : native_(std::make_unique<Native>()) {
  std::wstring line = L"\"" + SelfPath() + L"\"";
  for (const std::string& argument : arguments) line += L" \"" + std::filesystem::path(argument).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // With no application name, the program is taken from the line's quoted start; CreateProcessW
  // may write into this buffer, so it must be mutable.
  native_->started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                      &native_->info) != 0;
}

ChildProcess::~ChildProcess() {
  if (!native_->started) return;
  ::CloseHandle(native_->info.hThread);
  ::CloseHandle(native_->info.hProcess);
}

bool ChildProcess::Started() const { return native_->started; }

int ChildProcess::Wait() {
  if (!native_->started) return -1;
  ::WaitForSingleObject(native_->info.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(native_->info.hProcess, &code);
  return code == kKilledCode ? -1 : static_cast<int>(code);
}

void ChildProcess::Kill() {
  if (native_->started) ::TerminateProcess(native_->info.hProcess, kKilledCode);
}

// libstdc++ has no fs::create_symlink on Windows.
bool Symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  return ::CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), kUnprivileged) != 0;
}

bool UnderWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function; Windows' own does not.
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace quorvel::crash::test
