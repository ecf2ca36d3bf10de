// The control side of the server: fault and plug commands from the command line and from
// standard input.
#include "Server.h"

#include "model/RegisterMap.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace klt::emu {

bool Server::apply(const Command& command, std::string& answer) {
    // Commands without an address act on address 0; only Clear checks whether an address was
    // given.
    const auto address = command.address.value_or(0);
    switch (command.kind) {
    case Command::Kind::Silent:
        box_.setSilent(true);
        answer = "ok silent";
        break;
    case Command::Kind::Awake:
        box_.setSilent(false);
        // Lifts silence and also wakes the box, so it answers again without waiting for a wake-up.
        box_.wake();
        answer = "ok awake";
        break;
    case Command::Kind::Sleep:
        box_.sleep();
        answer = "ok sleep";
        break;
    case Command::Kind::PowerCycle:
        // The box is put to sleep as well as the sensor repowered, so both start over together.
        box_.sleep();
        sensor_.powerUp();
        answer = "ok power-cycle";
        break;
    case Command::Kind::Fault: {
        box_.faults().set(address, command.fault);
        // Every fault other than Nak, Garbage and Short is echoed as "lose".
        const char* name = command.fault == ReplyFault::Nak       ? "nak"
                           : command.fault == ReplyFault::Garbage ? "garbage"
                           : command.fault == ReplyFault::Short   ? "short"
                                                                  : "lose";
        answer = std::string("ok ") + name + " " + std::to_string(address);
        break;
    }
    case Command::Kind::Clear:
        // Clear undoes both a reply fault and a pinned measurement, at one address or everywhere.
        if (command.address) {
            box_.faults().clear(address);
            sensor_.unpinMeasurement(address);
            answer = "ok clear " + std::to_string(address);
        } else {
            box_.faults().clearAll();
            sensor_.unpinMeasurements();
            answer = "ok clear";
        }
        break;
    case Command::Kind::Family:
        sensor_.setIdentity(command.value);
        answer = "ok family " + std::to_string(command.value);
        break;
    case Command::Kind::Set:
        // The address chooses the target: working registers below kRegisterCount, the two MAC
        // halves, the identity, and any other address pins a measurement.
        if (address < proto::kRegisterCount) {
            sensor_.setWorkingRegister(address, command.value);
        } else if (address == proto::MacHighAddress || address == proto::MacLowAddress) {
            if (address == proto::MacHighAddress)
                sensor_.setMacHigh(command.value);
            else
                sensor_.setMacLow(command.value);
            // Only MAC changes are written at once, as the MAC is part of the saved state.
            saveState();
        } else if (address == proto::IdentityAddress) {
            sensor_.setIdentity(command.value);
        } else {
            sensor_.pinMeasurement(address, command.value);
        }
        answer = "ok set " + std::to_string(address) + " " + std::to_string(command.value);
        break;
    case Command::Kind::Unplug:
        // Unplug and Replug fail with an error answer when the device is already in the requested
        // state; every other kind returns true.
        if (!pty_.isOpen()) {
            answer = "error: already unplugged";
            return false;
        }
        unplug();
        answer = "ok unplug";
        break;
    case Command::Kind::Replug: {
        if (pty_.isOpen()) {
            answer = "error: not unplugged";
            return false;
        }
        std::string error;
        if (!plugIn(error)) {
            answer = "error: " + error;
            return false;
        }
        // The box hangs on the adapter and restarted with it; the sensor has its own supply.
        box_.sleep();
        answer = "ok replug " + pty_.slavePath();
        break;
    }
    case Command::Kind::Pull:
        box_.setSensorPresent(false);
        answer = "ok pull";
        break;
    case Command::Kind::Insert: {
        // A sensor of its own: its number in the EEPROM it powers up from, and a calibration and
        // MAC address that follow from the number, as no two sensors measure alike.
        PersistentState state = SensorModel::defaultState();
        // Example with 100: factory number 100, Dac1Min up by 100 % 7 = 2, Dac1Max down by 100 %
        // 11 = 1, Dac2Min up by 0, Dac2Max down by 100 % 13 = 9.
        state.eeprom[FactoryNumberReg] = command.value;
        state.eeprom[Dac1MinReg] += command.value % 7;
        state.eeprom[Dac1MaxReg] -= command.value % 11;
        state.eeprom[Dac2MinReg] += command.value % 5;
        state.eeprom[Dac2MaxReg] -= command.value % 13;
        state.factory = state.eeprom;
        state.macLow = command.value;
        // Assigned through the reference, so the object the server already holds is replaced in
        // place.
        sensor_ = SensorModel(state);
        box_.setSensorPresent(true);
        // Saved at once so the inserted sensor is the one found at the next start.
        saveState();
        answer = "ok insert " + std::to_string(command.value);
        break;
    }
    case Command::Kind::Quit:
        // Only sets the flag; the loop in run() ends afterwards.
        quit_ = true;
        answer = "ok quit";
        break;
    }
    return true;
}

void Server::handleLine(const std::string& line) {
    // Blank lines and lines whose first non-blank character is '#' are skipped without any answer.
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#')
        return;
    std::string error;
    std::string answer;
    if (const auto command = parseCommand(line, error)) {
        // The result is ignored because the answer already says "ok" or "error"; only parsed
        // commands are logged.
        apply(*command, answer);
        logLine(nowMs(), "-- command: " + line.substr(first) + " -> " + answer);
    } else {
        answer = "error: " + error;
    }
    // Flushed at once so a program driving standard input gets each answer as it happens.
    std::printf("%s\n", answer.c_str());
    std::fflush(stdout);
}

void Server::readStandardInput() {
    char buffer[1024];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Nothing to read right now; the next poll tries again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // End of input, or any other read error, stops reading standard input.
    if (n <= 0) {
        // Standard input closed: keep serving, there are simply no more commands.
        stdinOpen_ = false;
        return;
    }
    stdinBuffer_.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    // Handles each complete line; a partial one stays buffered, so "sil" followed by "ent\n" is
    // applied as one "silent".
    while ((end = stdinBuffer_.find('\n')) != std::string::npos) {
        const std::string line = stdinBuffer_.substr(0, end);
        stdinBuffer_.erase(0, end + 1);
        handleLine(line);
    }
    // A line nobody ever ends must not grow without bound.
    if (stdinBuffer_.size() > 4096)
        stdinBuffer_.clear();
}

} // namespace klt::emu
