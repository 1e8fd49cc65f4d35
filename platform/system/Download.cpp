// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/Download.h"

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/system/MainLoop.h"
#include "platform/system/Text.h"
#include "platform/system/UniqueFd.h"

namespace {

constexpr long MaxRedirects = 5;
constexpr long ConnectTimeoutSeconds = 15;
constexpr long StallSeconds = 30;
constexpr curl_off_t MaxBodyBytes = 32 * 1024 * 1024;
constexpr int AbortCheckMilliseconds = 50;

// The temporary beside a target: its name, then this, then mkostemp's six
// letters and digits.
constexpr std::string_view PartMark = ".part-";
constexpr size_t PartRandomLength = 6;
// A temporary this recent may belong to a download that has made it but not
// yet locked it, or has closed it and is about to rename it.
constexpr time_t StaleAfterSeconds = 60;

// What a download in the background waits on: the others' downloads
// running now, and when the last of them ended.
std::atomic<int> Running{0};
std::atomic<int64_t> LastEnded{0};
thread_local bool InBackground = false;

int64_t NowMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One multi and one easy handle per thread: the multi handle keeps the
// connection cache, so a long-lived thread's run of downloads to one host
// reuses its connection; polling the multi handle lets an abort end a
// stalled transfer.
struct ThreadCurl {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  ~ThreadCurl() {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }
  bool Ready() {
    if (!multi) multi = curl_multi_init();
    if (!easy) easy = curl_easy_init();
    return multi && easy;
  }
};
thread_local ThreadCurl Curl;

struct Sink {
  int fd;
  curl_off_t written = 0;
  bool tooBig = false;
  bool writeFailed = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t length = size * count;
  if (sink->written + static_cast<curl_off_t>(length) > MaxBodyBytes) {
    sink->tooBig = true;
    return 0;  // makes curl stop with a write error
  }
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(sink->fd, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sink->writeFailed = true;
      return 0;
    }
    done += static_cast<size_t>(n);
  }
  sink->written += static_cast<curl_off_t>(length);
  return length;
}

// Non-ASCII bytes, spaces and controls are escaped; everything else is
// passed as the page gave it.
constexpr PercentKept TransferKept{.marks = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"};

int Transfer(const std::string& url, int fd, const std::atomic<bool>* abort) {
  if (!Curl.Ready()) return DownloadFailed;
  CURL* easy = Curl.easy;
  curl_easy_reset(easy);
  Sink sink{fd};
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaxRedirects);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, StallSeconds);
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, MaxBodyBytes);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0 (X11; Linux x86_64) ZirtaTV/1.0");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);

  if (curl_multi_add_handle(Curl.multi, easy) != CURLM_OK) return DownloadFailed;
  CURLcode code = CURLE_FAILED_INIT;
  bool aborted = false;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(Curl.multi, &running) != CURLM_OK) break;
    int queued;
    if (CURLMsg* msg = curl_multi_info_read(Curl.multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) code = msg->data.result;
      break;
    }
    if (abort && abort->load()) {
      aborted = true;
      break;
    }
    curl_multi_poll(Curl.multi, nullptr, 0, AbortCheckMilliseconds, nullptr);
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(Curl.multi, easy);

  if (aborted) return DownloadAborted;
  if (sink.writeFailed) return DownloadFileError;
  if (code != CURLE_OK || sink.tooBig) return DownloadFailed;
  // Only a final 2xx answer is the resource; error pages are not bodies.
  if (status < 200 || status > 299) return DownloadFailed;
  return 0;
}

// The name a temporary of `target` has: the target's, PartMark, then six
// letters or digits.
// A target "*" stands for any file of a folder that only the program writes.
bool IsTemporaryOf(std::string_view name, std::string_view target) {
  if (target == "*") {
    if (name.size() <= PartMark.size() + PartRandomLength) return false;
    target = name.substr(0, name.size() - PartMark.size() - PartRandomLength);
  }
  if (name.size() != target.size() + PartMark.size() + PartRandomLength) return false;
  if (name.substr(0, target.size()) != target) return false;
  if (name.substr(target.size(), PartMark.size()) != PartMark) return false;
  for (char c : name.substr(target.size() + PartMark.size())) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

void RemoveIfStale(int directory, const char* name, time_t now) {
  struct stat named;
  if (fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
      named.st_uid != geteuid() || named.st_mtime > now - StaleAfterSeconds) {
    return;
  }
  UniqueFd fd(openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened;
  if (!fd || fstat(fd.get(), &opened) != 0 || opened.st_dev != named.st_dev ||
      opened.st_ino != named.st_ino) {
    return;
  }
  // A download still running holds the lock; one whose process died does not.
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
  unlinkat(directory, name, 0);
}

}  // namespace

void RemoveStaleDownloads(const std::vector<std::string>& files) {
  // Grouped by folder, so each folder is listed once.
  std::map<std::string, std::vector<std::string>> targets;
  for (const std::string& file : files) {
    const std::string path = Cp1251ToUtf8(file);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
      targets[""].push_back(path);
    else if (slash + 1 < path.size())
      targets[path.substr(0, slash)].push_back(path.substr(slash + 1));
  }
  const time_t now = time(nullptr);
  for (const auto& [folder, names] : targets) {
    // Every step below the working directory is opened without following a
    // link: a folder linked elsewhere holds files that are not ours to sweep.
    UniqueFd fd(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (size_t from = 0; fd && from < folder.size();) {
      size_t to = folder.find('/', from);
      if (to == std::string::npos) to = folder.size();
      const std::string step = folder.substr(from, to - from);
      from = to + 1;
      if (step.empty() || step == ".") continue;
      if (step == "..") {  // never above the working directory
        fd.reset();
        break;
      }
      fd = UniqueFd(openat(fd.get(), step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!fd) continue;
    DIR* listing = fdopendir(fd.get());
    if (!listing) continue;
    const int directoryFd = fd.release();  // closedir closes it
    while (const dirent* entry = readdir(listing)) {
      for (const std::string& name : names) {
        if (IsTemporaryOf(entry->d_name, name)) {
          RemoveIfStale(directoryFd, entry->d_name, now);
          break;
        }
      }
    }
    closedir(listing);
  }
}

int DownloadToFile(const std::string& address, const std::string& fileName,
                   const std::atomic<bool>* abort) {
  if (address.empty() || fileName.empty()) return DownloadBadAddress;
  InitCurlOnce();
  const std::string url = PercentEncode(Cp1251ToUtf8(address), TransferKept);
  const std::string target = Cp1251ToUtf8(fileName);

  std::string temporary = target + std::string(PartMark) + std::string(PartRandomLength, 'X');
  UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd) return DownloadFileError;
  // Held while the download runs, and let go by the kernel if the process is
  // killed: tells a later start's sweep which temporaries are still in use.
  flock(fd.get(), LOCK_EX | LOCK_NB);
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd.get(), 0666 & ~mask);

  int result = DownloadFailed;
  if (!InBackground) ++Running;
  RunBesideGuiThread([&] { result = Transfer(url, fd.get(), abort); });
  if (!InBackground) {
    LastEnded = NowMilliseconds();
    --Running;
  }

  if (result == 0 && ::close(fd.release()) != 0) result = DownloadFileError;
  if (result == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) result = DownloadFileError;
  if (result != 0) ::unlink(temporary.c_str());
  return result;
}

void DownloadInBackground() { InBackground = true; }

int DownloadsRunning() { return Running.load(); }

int64_t MillisecondsSinceLastDownload() {
  const int64_t ended = LastEnded.load();
  return ended == 0 ? INT64_MAX : NowMilliseconds() - ended;
}
