#pragma once

#include "link/AnalogCom.h"

#include <cstdint>
#include <string>
#include <vector>

// What a store, a download or a multi-register edit that went wrong leaves in the sensor, in
// words the window and the command-line tool share. An answer that went astray says nothing
// about the frame: the sensor may well have taken it. Only a refusal says it did not, so only
// a refusal is reported as "not done", and everything else as "not confirmed".
//
// language: 0 English, 1 German; any other value gives English, as the window's texts do.
namespace klt::report {

// "register 5 (Output1SpanReg)", or "address 50 (MacHighCell)" for a special address.
std::string AddressName(std::uint8_t address, int language = 0);

// The EEPROM store (or another store command) was not answered with an acceptance.
std::string StoreNotDone(TAnalogCom::Outcome outcome, int language = 0);

// The window's whole message for a store that was not confirmed: the sentence above and what
// the user can do about it.
std::string StoreNotConfirmedAdvice(int language = 0);

// A download of registers 0 to count - 1, in order, stopped at register stoppedAt.
std::string DownloadStopped(int stoppedAt, TAnalogCom::Outcome outcome, int count, int language = 0);

// The writes of one edit, in the order they were meant to go out, of which the first
// `confirmed` were accepted and the next one was not (how, in outcome); the rest were not sent.
std::string EditStopped(const std::vector<std::uint8_t>& addresses, std::size_t confirmed,
                        TAnalogCom::Outcome outcome, int language = 0);

} // namespace klt::report
