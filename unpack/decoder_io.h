// DecoderIo: the two doors of a decoder, and what it says when it stops.
//
// A decoder sees memory and nothing else: it asks its source for packed
// bytes and hands its unpacked bytes to its sink. Behind the doors may be
// an archive entry with volumes, decryption, progress and an output file
// (archive/packed_stream.h), or plain memory (unpack/memory_io.h) in
// tests, fuzzers and benchmarks. The decoder never reports, never asks the
// user and never ends the process: it returns a DecodeStatus and its
// caller decides what that means.
#pragma once
#include <stdint.h>

struct DecoderIo {
  // Places up to `count` packed bytes in buffer: their number (0 at the end
  // of the data) or -1 when they cannot be had.
  int32_t (*readPacked)(void* owner, uint8_t* buffer, int32_t count);
  // Takes `count` unpacked bytes.
  void (*writeUnpacked)(void* owner, const uint8_t* bytes, int32_t count);
  void* owner;
};

enum DecodeStatus {
  DecodeOk = 0,        // the data was decoded (its CRC is the caller's check)
  DecodeBadData = 1,   // decoding stopped early: the data is damaged or unsupported
  DecodeNoMemory = 2,  // decoding stopped: memory it needed could not be had
};
