#include "link/port_access.h"

#include <grp.h>
#include <unistd.h>

#include <algorithm>

namespace audiodsp {
namespace {

constexpr const char* kAskForRights = "ask the administrator for read and write rights to it";
constexpr mode_t kReadWrite = 06;  // the read and write bits of one class (other), shifted per class

bool grants(mode_t mode, int shift) {
  return ((mode >> shift) & kReadWrite) == kReadWrite;
}

std::string groupNameOf(gid_t gid) {
  std::vector<char> buf(4096);
  group g{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &g, buf.data(), buf.size(), &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

}  // namespace

UserIds currentUser() {
  UserIds user;
  user.uid = ::geteuid();
  user.groups.push_back(::getegid());
  const int n = ::getgroups(0, nullptr);
  if (n > 0) {
    std::vector<gid_t> extra(static_cast<size_t>(n));
    const int got = ::getgroups(n, extra.data());
    if (got > 0) user.groups.insert(user.groups.end(), extra.begin(), extra.begin() + got);
  }
  return user;
}

std::string accessFix(const struct stat& st, const std::string& groupName) {
  if (grants(st.st_mode, 3))
    return "join group " + groupName + " (sudo usermod -aG " + groupName + " $USER, then log in again)";
  return kAskForRights;
}

std::string accessAdvice(const struct stat& st, const UserIds& user, const std::string& groupName) {
  if (user.uid == 0) return {};
  // The first class the user falls into decides, as the kernel checks it.
  const bool inGroup = std::find(user.groups.begin(), user.groups.end(), st.st_gid) != user.groups.end();
  const bool owner = user.uid == st.st_uid;
  if (grants(st.st_mode, owner ? 6 : inGroup ? 3 : 0)) return {};
  // Joining the group helps only one who is neither in it nor the owner (whose own bits decide).
  return owner || inGroup ? kAskForRights : accessFix(st, groupName);
}

std::string portAccessAdvice(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return accessAdvice(st, currentUser(), groupNameOf(st.st_gid));
}

std::string portAccessFix(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return accessFix(st, groupNameOf(st.st_gid));
}

}  // namespace audiodsp
