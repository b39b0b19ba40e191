#pragma once
#include <cstddef>

// Writes all size bytes to fd, again after an interrupted call and after a short write. False on
// an error (errno tells which) or when the descriptor takes no byte at all (errno is then EIO).
bool WriteAll(int fd, const void *data, std::size_t size);
