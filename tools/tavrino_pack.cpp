// SPDX-License-Identifier: GPL-2.0-or-later
// tavrino-pack: builds a .17 program file from one or two plain program halves, and writes
// the Starter updater test images.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/Packer.h"
#include "tools/TestUpdaters.h"

namespace {

// Reads the command line into files and flags, and rejects bad combinations with exit status 1.
// --help and --test-updaters act at once. Otherwise each half is read, or the example half is
// generated, and then PackFirmware builds the file and WriteFileAtomically writes it. Any read,
// pack or write error exits with status 2.
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;

const char* const kUsage =
    "Usage: tavrino-pack [--stamp c.cc.cc:language [--signature]] OUT.17 HALF1.bin [HALF2.bin]\n"
    "       tavrino-pack --example [--stamp c.cc.cc:language] OUT.17\n"
    "       tavrino-pack --test-updaters DIR\n"
    "\n"
    "Writes a QZ-17 program file of one half (12 MHz boards) or two halves (half 2 for\n"
    "24 MHz boards). A half is the image of the 384 KiB of flash a panel's program takes,\n"
    "as the maker's build writes it: 393216 bytes (0x60000), whose last four the packer\n"
    "replaces by the computed check trailer, or the 393212 bytes before them.\n"
    "\n"
    "  --stamp 1.04.02:1  write the version record (version 1.04.02, language 1) at\n"
    "                     0x12000 of every half\n"
    "  --signature        write 00 00 \"QZ17\" at 0x12000 and the record at 0x12006\n"
    "  --example          write a sample program file of one half (version 1.04.02 eng\n"
    "                     unless --stamp says otherwise) without any HALF: a first .17\n"
    "                     for tavrino-cli check, the simulated panel and the demo. Its\n"
    "                     program is made-up bytes and would not run in a real panel.\n"
    "  --help             show this text\n"
    "\n"
    "Language codes: 0 pol, 1 eng, 2 ukr, 3 rus, 4 ger, 5 slo, 6 ita, 7 cze, 8 hun\n"
    "(any other code shows as ?\?\?).\n"
    "\n"
    "The output appears whole or not at all.\n"
    "\n"
    "--test-updaters DIR writes the five Starter updater TEST images (AT29C040A.bin,\n"
    "AM29F040B.bin, W29C040.bin, M29F040B.bin, A29040B.bin) into DIR, for the tests, the\n"
    "demo and the simulated panel. They are not the panel maker's code and would not run\n"
    "in a real panel: tavrino refuses them unless TAVRINO_ALLOW_TEST_UPDATERS=1.\n";

// Prints the message under the program's name, adding the --help hint only for usage errors, and
// returns the code so callers can return it directly.
int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "tavrino-pack: %s\n", message.c_str());
  if (code == kExitUsage) std::fprintf(stderr, "Try 'tavrino-pack --help'.\n");
  return code;
}

// The sample program: plausible bytes from a fixed pseudo-random sequence, the last 64 KiB
// left erased as real programs leave them (the bytes the tests and the demo use).
std::vector<uint8_t> ExampleHalf() {
  // 0x5FFFC is the 393212-byte plain half. The first 0x50000 bytes get data, and the remaining
  // 65532 bytes stay 0xFF.
  constexpr size_t kPlainHalf = 0x5FFFC;
  constexpr size_t kUsed = 0x50000;
  std::vector<uint8_t> half(kPlainHalf, 0xFF);
  uint32_t s = 12345;
  for (size_t i = 0; i < kUsed; ++i) {
    // A fixed 32-bit sequence that wraps mod 2^32, so the example is the same on every run. The
    // byte is bits 16 to 23 of s. The first step gives s = 852656806, so half[0] = 210.
    s = s * 69069u + 1u;
    half[i] = static_cast<uint8_t>(s >> 16);
  }
  return half;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  std::string stampText;
  bool haveStamp = false;
  bool signature = false;
  bool example = false;
  // Options are handled in order, so --help wins only if no earlier argument has already ended the
  // run.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--test-updaters") {
      if (i + 1 == argc) return Fail(kExitUsage, "--test-updaters needs a folder");
      // argc of 3 means the program name, this option and the folder, so nothing else may
      // accompany it.
      if (argc != 3) return Fail(kExitUsage, "--test-updaters takes a folder and nothing else");
      const std::string error = tavrino::test_updaters::WriteTestImages(argv[i + 1]);
      return error.empty() ? 0 : Fail(kExitFailed, error);
    }
    if (arg == "--stamp") {
      if (i + 1 == argc) return Fail(kExitUsage, "--stamp needs a version, e.g. 1.04.02:1");
      stampText = argv[++i];
      haveStamp = true;
    } else if (arg == "--signature") {
      signature = true;
    } else if (arg == "--example") {
      example = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Fail(kExitUsage, "unknown option " + arg);
    } else {
      files.push_back(arg);
    }
  }
  // files[0] is always OUT.17, so one or two halves make two or three files.
  if (example && files.size() != 1) {
    return Fail(kExitUsage, "--example takes OUT.17 and no half");
  }
  if (!example && (files.size() < 2 || files.size() > 3)) {
    return Fail(kExitUsage, "expected OUT.17 and one or two halves (or --example OUT.17)");
  }
  if (signature && !haveStamp) return Fail(kExitUsage, "--signature goes with --stamp");

  std::string error;
  tavrino::VersionStamp stamp;
  // The example defaults to version 1.04.02, language 1, unless --stamp was given.
  if (example && !haveStamp) {
    stampText = "1.04.02:1";
    haveStamp = true;
  }
  if (haveStamp && !tavrino::ParseVersionStamp(stampText, stamp, error)) {
    return Fail(kExitUsage, error);
  }
  // Set only after a successful parse; if there is no stamp, this field is unused because nullptr
  // is passed below.
  stamp.signature = signature;

  // One half for the example, otherwise one for each file after OUT.17.
  std::vector<std::vector<uint8_t>> halves(example ? 1 : files.size() - 1);
  if (example) halves[0] = ExampleHalf();
  for (size_t i = 0; !example && i < halves.size(); ++i) {
    if (!tavrino::ReadPlainHalf(files[i + 1], halves[i], error)) return Fail(kExitFailed, error);
  }
  std::vector<uint8_t> file;
  // The short-circuit means nothing is written unless packing succeeds.
  if (!tavrino::PackFirmware(halves, haveStamp ? &stamp : nullptr, file, error) ||
      !tavrino::WriteFileAtomically(files[0], file, error)) {
    return Fail(kExitFailed, error);
  }
  return 0;
}
