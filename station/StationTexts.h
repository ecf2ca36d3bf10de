#pragma once

#include "model/RegisterMap.h"

#include <cstdint>
#include <string>
#include <vector>

// The one-line reasons a port's panel and the tool's lines give. The tool sees no text
// catalogue, so they are plain C++ here, in both languages (0 English, 1 German), as the words
// for a broken-off write are in connection/.
namespace klt::station::texts {

std::string CannotOpen(const std::string& port, int language);
std::string PortVanished(const std::string& port, int language);
std::string AlreadyPassed(int language);
std::string OutputTypeDiffers(const std::vector<Channel>& channels, int language);
// Stop all came while the registers went out; the first `confirmed` hold the file's values.
std::string StoppedWhileWriting(int confirmed, int language);
std::string StoppedBeforeVerify(int language);
std::string ReadBackBroke(int reg, int language);
std::string ReadsOtherValue(int reg, std::int32_t got, std::int32_t wanted, int language);

} // namespace klt::station::texts
