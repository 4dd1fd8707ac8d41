#pragma once
// What the parts of the file layer share: finding records, raising the errors of host
// failures, and the one way each of them reads and writes a host file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/files/files.h"

enum class ErrorCode : int32_t;

// The record of an open number, with its index; raises 52 and gives null when the
// number is not open (or below 1).
FileRecord* checked_record(int32_t number, int32_t& index);
// The same for LOC, LOF and EOF, which the screen device has no answer to: for it, error 5
// and null.
FileRecord* checked_disk_record(int32_t number, int32_t& index);

// The run-time error of a failed read, write or lock: 70 when the host refused access
// or another program holds the range, 24 when a port timed out, 75 otherwise.
ErrorCode io_error(HostError error);
void raise_io_error(HostError error);

// Writes out a record's buffered output (raising the error of a failure; the bytes are
// dropped then, so that one failure is reported once). True when nothing failed.
bool flush_record(int32_t index);
// Before the host file of a record is read or measured: buffered output of any record
// on the same file is written out first.
void flush_writers_of(int32_t index);

// Reads and writes of the host file at an offset, after the check for another
// program's lock on the range (70). Writes also make every read-ahead window of the
// same file start afresh. True on success; the error is raised otherwise.
bool host_read(int32_t index, int64_t offset, void* data, size_t n, size_t& got);
bool host_write(int32_t index, int64_t offset, const void* data, size_t n);

// Appends to a sequential output file through its buffer (a serial port writes at once).
bool sequential_write(int32_t index, const uint8_t* data, size_t n);

// The wait of a serial port between polls: runs the statement check so that a close
// request or Pause is honoured; false when the program is to end.
bool serial_wait();
// Opens "COMn:options" into the record (the name's text after "COM"); raises 64 for a
// malformed name or options and 68 when the port cannot be opened.
bool serial_open(int32_t index, const std::string& name);
// Whether the name is a serial port's ("COM", digits, ":"), any case.
bool is_serial_name(const std::string& name);

// Refreshes every string bound to the record's buffer from it.
void refresh_fields(FileRecord& record);
// The string store's FIELD hooks: a bound string freed, and LSET or RSET written.
void field_unbind_string(BasicString* s);
void field_write_through(BasicString* s);
