// A socket (Wayland, or a session bus) with nobody sensible behind it, for the fault tests.
// usage: silent_peer mute|garbage PATH
//   mute:    accepts and reads, never writes
//   garbage: answers whatever comes with bytes that are no Wayland message
// Runs until killed.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "mute") != 0 && std::strcmp(argv[1], "garbage") != 0)) {
    std::fprintf(stderr, "usage: silent_peer mute|garbage PATH\n");
    return 2;
  }
  const bool LGarbage = std::strcmp(argv[1], "garbage") == 0;
  const int LListen = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un LAddress{};
  LAddress.sun_family = AF_UNIX;
  std::snprintf(LAddress.sun_path, sizeof LAddress.sun_path, "%s", argv[2]);
  unlink(argv[2]);
  if (bind(LListen, reinterpret_cast<sockaddr*>(&LAddress), sizeof LAddress) != 0 || listen(LListen, 8) != 0) {
    std::perror("silent_peer");
    return 1;
  }
  std::vector<pollfd> LFds{{LListen, POLLIN, 0}};
  for (;;) {
    if (poll(LFds.data(), LFds.size(), -1) < 0) continue;
    for (std::size_t I = 1; I < LFds.size(); ++I) {
      if (!(LFds[I].revents & (POLLIN | POLLHUP))) continue;
      char LBuffer[4096];
      const ssize_t LRead = read(LFds[I].fd, LBuffer, sizeof LBuffer);
      if (LRead <= 0) {
        close(LFds[I].fd);
        LFds[I].fd = -1;
      } else if (LGarbage) {
        // An object id and opcode nobody made, then a size past the end.
        static const unsigned char KNoise[] = {0xef, 0xbe, 0xad, 0xde, 0x07, 0x00, 0x08, 0x00,
                                               0x41, 0x41, 0x41, 0x41, 0x42, 0x42, 0x42, 0x42};
        [[maybe_unused]] ssize_t LIgnored = write(LFds[I].fd, KNoise, sizeof KNoise);
      }
    }
    std::erase_if(LFds, [](const pollfd& F) { return F.fd < 0; });
    if (LFds[0].revents & POLLIN)
      if (const int LClient = accept(LListen, nullptr, nullptr); LClient >= 0) LFds.push_back({LClient, POLLIN, 0});
  }
}
