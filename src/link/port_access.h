#pragma once
// Whether this user may open a port's device file, and when not, what to do about it. On most
// systems serial ports belong to a group (dialout, uucp, tty) that the operator has to join.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace audiodsp {

struct UserIds {
  uid_t uid = 0;
  std::vector<gid_t> groups;  // the primary group and the supplementary ones
};

// The user running this program.
UserIds currentUser();

// What to do about a port this user may not open: join the group that owns it when the group has
// read and write rights ("join group dialout (sudo usermod -aG dialout $USER, then log in again)"),
// otherwise ask for the rights. groupName is the file's group by name.
std::string accessFix(const struct stat& st, const std::string& groupName);

// Empty when a user with these IDs may read and write a file of this owner and mode, otherwise the fix.
std::string accessAdvice(const struct stat& st, const UserIds& user, const std::string& groupName);

// accessAdvice for the file at path and the current user; empty also when the file cannot be looked
// at (the open that follows says why).
std::string portAccessAdvice(const std::string& path);

// accessFix for the file at path, after an open was refused; empty when it cannot be looked at.
std::string portAccessFix(const std::string& path);

}  // namespace audiodsp
