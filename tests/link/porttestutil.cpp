#include "porttestutil.h"

#include <dirent.h>
#include <time.h>

#include <thread>

#include "link/apdexception.h"
#include "sys/exception.h"

namespace quorvel::link::testing {

std::optional<Raised> RaisedBy(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const sys::Exception& e) {
    Raised r;
    r.lineage = e.ClassName();
    if (dynamic_cast<const EOpenComm*>(&e) && r.lineage != "EOpenComm") r.lineage += "<EOpenComm";
    if (dynamic_cast<const ESerialIO*>(&e) && r.lineage != "ESerialIO") r.lineage += "<ESerialIO";
    if (dynamic_cast<const EAPDException*>(&e) && r.lineage != "EAPDException") {
      r.lineage += "<EAPDException";
    }
    r.lineage += "<Exception";
    if (auto* apd = dynamic_cast<const EAPDException*>(&e)) r.code = apd->ErrorCode();
    if (auto* io = dynamic_cast<const sys::EInOutError*>(&e)) r.code = io->ErrorCode();
    r.message = e.Message();
    return r;
  } catch (const std::exception& e) {
    return Raised{"std::exception", 0, e.what()};
  }
  return std::nullopt;
}

std::string Describe(const std::optional<Raised>& raised) {
  if (!raised) return "nothing raised";
  return raised->lineage + " " + std::to_string(raised->code) + " \"" + raised->message + "\"";
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::chrono::microseconds ProcessCpuTime() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) +
         std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(ts.tv_nsec));
}

int OpenFdCount() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    --count;  // the directory's own descriptor
  }
  return count;
}

}  // namespace quorvel::link::testing
