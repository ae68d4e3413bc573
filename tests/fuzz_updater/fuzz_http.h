// The network of the updater's fuzz targets: every request is answered with status 200
// and the body set here.
#pragma once
#include <cstddef>
#include <cstdint>

void fuzz_http_answer(const uint8_t* body, size_t size);
