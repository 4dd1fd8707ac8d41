#pragma once
// Input devices (keyboard, mouse) and their state snapshots. A snapshot holds the axis
// values, then the wheel values (float32 each), then one byte per button, and in its
// last 8 bytes the event number. The window thread records snapshots; the device lock
// keeps readers on other threads from meeting a growing buffer.

#include <cstdint>
#include <mutex>
#include <string_view>

struct DeviceRecord {
    int32_t in_use = 0;
    int32_t kind = 0;  // 1 game controller, 2 keyboard, 3 mouse
    // Fixed texts: string views keep the table free of start-up work (it is all zero).
    std::string_view description;
    int32_t active = 0;
    int32_t button_count = 0, axis_count = 0, wheel_count = 0;
    int32_t snapshot_size = 0;
    int32_t snapshot_count = 0;
    int32_t snapshot_capacity = 0;
    uint8_t* snapshots = nullptr;
    std::string_view name;
};

constexpr int device_table_size = 1001;

struct DeviceTable {
    DeviceRecord devices[device_table_size];  // entry 0 is never described
    int32_t device_count = 0;
    int64_t next_event_number = 0;
    std::recursive_mutex lock;
};
extern DeviceTable device_table;

// Describes the keyboard (1) and the mouse (2), each with two zeroed snapshots (start-up).
void devices_describe_standard();
// Forgets every device (tests).
void devices_reset();

// Prepares a new snapshot as a copy of the current one and returns its index; the new
// state is written with the accessors, then device_commit_event makes it current.
int32_t device_begin_event(int32_t device);
void device_commit_event(int32_t device);

float device_axis(int32_t device, int32_t snapshot, int32_t axis);
void device_set_axis(int32_t device, int32_t snapshot, int32_t axis, float value);
float device_wheel(int32_t device, int32_t snapshot, int32_t wheel);
void device_set_wheel(int32_t device, int32_t snapshot, int32_t wheel, float value);
uint8_t device_button(int32_t device, int32_t snapshot, int32_t button);
void device_set_button(int32_t device, int32_t snapshot, int32_t button, uint8_t value);
int64_t device_event_number(int32_t device, int32_t snapshot);
