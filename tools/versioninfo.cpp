// Build-time program: writes the version resource, a VS_VERSIONINFO block
// with the file and product version and no string tables.
// Usage: versioninfo MAJOR.MINOR.PATCH.BUILD OUTFILE
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/Bytes.h"

int main(int argc, char** argv) {
  unsigned V[4];
  char LEnd;
  if (argc != 3 || std::sscanf(argv[1], "%u.%u.%u.%u%c", &V[0], &V[1], &V[2], &V[3], &LEnd) != 4 || V[0] > 0xFFFF ||
      V[1] > 0xFFFF || V[2] > 0xFFFF || V[3] > 0xFFFF) {
    std::cerr << "usage: versioninfo MAJOR.MINOR.PATCH.BUILD OUTFILE\n";
    return 2;
  }
  const std::uint32_t LMs = V[0] << 16 | V[1], LLs = V[2] << 16 | V[3];
  std::string LFixed;
  Put32(LFixed, 0xFEEF04BD);  // signature
  Put32(LFixed, 0x00010000);  // structure version 1.0
  Put32(LFixed, LMs);         // file version
  Put32(LFixed, LLs);
  Put32(LFixed, LMs);  // product version
  Put32(LFixed, LLs);
  Put32(LFixed, 0x3F);        // flags mask
  Put32(LFixed, 0);           // flags
  Put32(LFixed, 0x00040004);  // for 32-bit Windows NT
  Put32(LFixed, 1);           // an application
  Put32(LFixed, 0);           // subtype
  Put32(LFixed, 0);           // date
  Put32(LFixed, 0);

  std::string LKey;
  for (char C : std::string("VS_VERSION_INFO")) Put16(LKey, unsigned(C));
  Put16(LKey, 0);
  std::string LBody;
  Put16(LBody, unsigned(LFixed.size()));
  Put16(LBody, 0);  // binary value
  LBody += LKey;
  while ((LBody.size() + 2) % 4) LBody += '\0';  // the value starts on a 32-bit boundary
  LBody += LFixed;
  std::string O;
  Put16(O, unsigned(LBody.size() + 2));
  O += LBody;
  std::ofstream LOut(argv[2], std::ios::binary);
  LOut.write(O.data(), std::streamsize(O.size()));
  if (!LOut) {
    std::cerr << "versioninfo: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
