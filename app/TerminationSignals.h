#pragma once

class QApplication;

namespace klt {

// SIGTERM and SIGHUP (the system shutting down, a service manager, the terminal that started
// the program going away) end the window as File > Quit does, without a question: boxes and
// dialogs that are open close, a store or a download that runs ends first, changes not stored
// in the sensor are kept in a file of the backup folder and their history record is closed as
// not stored, the programmer box hears the program leave, and the program exits with code 0
// once the history is written. The handler itself only writes a byte into a pipe; the window
// does the rest in its own thread. Linux (and every POSIX system); elsewhere this does
// nothing.
//
// Calling it again arms it afresh for a program that goes on after an end it asked for (a
// test that runs the window's loop more than once).
void EndOnTerminationSignals(QApplication& app);

} // namespace klt
