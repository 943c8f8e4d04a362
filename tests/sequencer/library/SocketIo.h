#pragma once

#include <chrono>
#include <deque>
#include <sys/uio.h>

namespace torvesk::seq
{

// The socket chores every connection to the broker shares.
using Clock = std::chrono::steady_clock;

int millisecondsLeft (Clock::time_point deadline);

// 0 once fd is ready, -ETIMEDOUT once the deadline has passed.
int waitFor (int fd, short events, Clock::time_point deadline);

// A connected, non-blocking socket to the broker at `path`, or a negative errno.
int connectTo (const char* path);

// The broker named by TORVESK_SEQUENCER_SOCKET, as connectTo; -ENOENT when none is named.
int connectToBroker();

// Writes every piece, waiting while the socket is full. `passedFd`, when not -1, travels
// with the first byte.
int sendAll (int fd, std::deque<iovec> pieces, int passedFd, Clock::time_point deadline);

} // namespace torvesk::seq
