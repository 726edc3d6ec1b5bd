// xBase file names on a POSIX host: DOS path forms, drive letters, wildcard masks.
// Everything here is a pure function of its arguments (no file-system access); the
// case-insensitive lookup of names on disk lives in FileSystem (rt/os/file.h).
//
// Drive letters follow ONE rule: "X:" maps to the directory named by the environment
// variable TAVIX_DRIVE_X (X upper case) when it is set; otherwise the drive letter is dropped
// and the rest is taken from the file-system root ("C:\backup\" is "/backup/").
#ifndef TAVIX_RT_OS_PATH_H_
#define TAVIX_RT_OS_PATH_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavix::rt::os {

// Returns the host directory that drive `letter` (upper case 'A'..'Z') stands for, or nullopt.
using DriveLookup = std::function<std::optional<std::string>(char letter)>;

// Maps an xBase path to the host form:
//  - '\' and '/' both separate; the result uses '/';
//  - "X:\rest" and "X:rest" become drive_dir(X) + "/" + rest when drive_dir(X) is set, and
//    "/" + rest otherwise (the drive letter is dropped, the path starts at the root);
//  - "\rest" starts at the root; ".\", "..\" and plain names stay relative;
//  - letter case is left alone (the lookup on disk ignores it).
// An empty name maps to "".
std::string MapPath(std::string_view name, const DriveLookup& drive_dir);

// The host path back in DOS form: '/' becomes '\'.
std::string ToDosPath(std::string_view host_path);

// True when `name` contains a wildcard character ('?' or '*').
bool HasWildcards(std::string_view name);

// Splits "dir\mask" (either separator, or "X:mask") at the last separator: the directory
// part keeps its trailing separator ("dir\", "X:", or "" when there is none), the second
// part is the last name or mask.
struct DirAndName {
  std::string dir;
  std::string name;
};
DirAndName SplitDirAndName(std::string_view path);

// Matches a file name against a DOS wildcard mask, without regard to ASCII letter case.
//  - '*' matches any run of characters, including none;
//  - '?' matches exactly one character, or none at the end of the part it is in;
//  - a mask that contains a '.' is split at its last '.', and so is the name (a name without
//    '.' has an empty extension): the base parts and the extension parts are matched
//    separately, so "CLIENTI??.ntx" finds CLIENTI.NTX, CLIENTI1.NTX and CLIENTI12.NTX and
//    "netperf.*" finds NETPERF as well as netPerf.dbf; "ABC." finds only ABC;
//  - a mask without '.' is matched against the whole name ("*" finds every name).
bool MatchMask(std::string_view mask, std::string_view name);

// ASCII-only case-insensitive equality (host names are bytes; only A-Z/a-z fold).
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Joins a host directory and a name with exactly one '/' between them ("" dir: the name).
std::string JoinPath(std::string_view dir, std::string_view name);

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_PATH_H_
