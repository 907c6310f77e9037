// The channel between launches of the program: the running instance listens on a Unix socket in
// $XDG_RUNTIME_DIR (one per prefix); a later launch sends it the file to open, or asks it only to
// raise its window, and waits for its answer.
#pragma once

#include <functional>
#include <string>

// The socket path of the current prefix: $XDG_RUNTIME_DIR/tovalinder-<hash of the prefix>.socket,
// or the prefix's instance.socket when there is no runtime directory; "" when the path would not
// fit a Unix socket address.
std::string instanceSocketPath();

// Listens on the socket (a stale socket file is replaced: the caller holds the instance lock).
// Each request received calls `deliver` later from the event loop with the DOS path sent ("" for
// a request to raise the window only). Returns false when the socket cannot be set up.
bool listenForLaterLaunches(std::function<void(const std::string& dosPath)> deliver);
// Stops listening and removes the socket file.
void stopListening();

// Sends one request to the running instance: the DOS path of a file to open, or "" to raise its
// window only. True when the instance confirmed the request within a few seconds.
bool sendToRunningInstance(const std::string& dosPath);
