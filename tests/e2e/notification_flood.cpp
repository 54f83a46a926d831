// Floods every notification socket of a machine with what the helper posts
// (done, and progress for a copy), as anybody could, until SECONDS pass:
//
//   notification-flood SOCKETS-FOLDER SECONDS
//
// SOCKETS-FOLDER is the host path of the machine's notification folder.
#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hosted/notification_datagram.h"

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  const std::string folder = argv[1];
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
  std::vector<std::string> datagrams;
  for (const platform::Notification& notification :
       {platform::Notification{"DoneNotification", "1", std::nullopt, std::nullopt},
        platform::Notification{"ProgressNotification", "1",
                               platform::plist::Dictionary{{"appPath", "/Applications"}},
                               std::nullopt}}) {
    auto bytes = platform::hosted::encodeNotificationDatagram(notification);
    if (!bytes) return 1;
    datagrams.push_back(*bytes);
  }
  const int sender = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  if (sender < 0) return 1;
  unsigned long sent = 0;
  while (std::chrono::steady_clock::now() < end) {
    DIR* sockets = ::opendir(folder.c_str());
    if (!sockets) continue;
    while (dirent* entry = ::readdir(sockets)) {
      if (entry->d_name[0] == '.') continue;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string socketPath = folder + "/" + entry->d_name;
      if (socketPath.size() >= sizeof address.sun_path) continue;
      std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
      for (const std::string& datagram : datagrams) {
        if (::sendto(sender, datagram.data(), datagram.size(), MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr*>(&address), sizeof address) > 0)
          ++sent;
      }
    }
    ::closedir(sockets);
  }
  std::printf("%lu\n", sent);
  return 0;
}
