/*
 * Keeps each input device's history of state snapshots in device_table, guarded by its recursive
 * lock. devices_describe_standard sets up the keyboard at index 1 and the mouse at index 2. An
 * event is recorded in three steps: device_begin_event makes room and copies the latest snapshot
 * into the next slot, the setters write into that slot, and device_commit_event counts it. The
 * accessors find each field from axis_count and wheel_count, with the event number in the last 8
 * bytes.
 */
#include "runtime/core/devices.h"

#include <cstdlib>
#include <cstring>

DeviceTable device_table;

namespace {

struct StandardDevice {
    int32_t kind;
    const char* description;
    int32_t buttons, axes, wheels;
    const char* name;
};

constexpr StandardDevice standard_devices[] = {
    {2, "[KEYBOARD][BUTTON]",           512, 0, 0, "Keyboard"},
    {3, "[MOUSE][BUTTON][AXIS][WHEEL]", 3,   2, 3, "Mouse"},
};
// The count must match the device_count of 2 set in devices_describe_standard.
static_assert(std::size(standard_devices) == 2, "keyboard and mouse");

uint8_t* snapshot_at(DeviceRecord& d, int32_t snapshot) {
    // The multiplication is done in size_t, so a large index times the snapshot size cannot
    // overflow 32 bits.
    return d.snapshots + static_cast<size_t>(snapshot) * static_cast<size_t>(d.snapshot_size);
}

}  // namespace

void devices_reset() {
    std::lock_guard<std::recursive_mutex> guard(device_table.lock);
    // All 1001 records are freed and zeroed, not just the described ones, and event numbering
    // starts again at 0.
    for (DeviceRecord& d : device_table.devices) {
        std::free(d.snapshots);
        d = DeviceRecord{};
    }
    device_table.device_count = 0;
    device_table.next_event_number = 0;
}

void devices_describe_standard() {
    std::lock_guard<std::recursive_mutex> guard(device_table.lock);
    // Numbering starts at 1, so entry 0 is never described.
    int32_t index = 1;
    for (const StandardDevice& s : standard_devices) {
        DeviceRecord& d = device_table.devices[index++];
        // A buffer left from an earlier call is freed first, so describing twice does not leak.
        std::free(d.snapshots);
        d = DeviceRecord{};
        d.in_use = 1;
        d.kind = s.kind;
        d.description = s.description;
        d.active = 1;
        d.button_count = s.buttons;
        d.axis_count = s.axes;
        d.wheel_count = s.wheels;
        // The axes and wheels take 4 bytes each and the buttons 1 byte each. Adding 15 and cutting
        // down to a multiple of 8 leaves room for the 8-byte event number. For the mouse, 8 + 12 +
        // 3 = 23 data bytes, and (23 + 15) / 8 * 8 = 32. For the keyboard, 512 button bytes give
        // 520.
        d.snapshot_size = (s.wheels * 4 + s.axes * 4 + s.buttons + 15) / 8 * 8;
        d.snapshot_capacity = 2;
        // Both snapshots are counted as present, so the first event copies a zeroed state.
        d.snapshot_count = 2;
        d.snapshots = static_cast<uint8_t*>(std::calloc(2, static_cast<size_t>(d.snapshot_size)));
        d.name = s.name;
    }
    device_table.device_count = 2;
}

int32_t device_begin_event(int32_t device) {
    std::lock_guard<std::recursive_mutex> guard(device_table.lock);
    DeviceRecord& d = device_table.devices[device];
    size_t size = static_cast<size_t>(d.snapshot_size);
    // Only a full buffer needs room. The capacity doubles 2, 4, … up to 1024, after which the
    // count is kept at the limit.
    if (d.snapshot_count == d.snapshot_capacity) {
        if (d.snapshot_capacity < 1024) {
            int32_t capacity = d.snapshot_capacity * 2;
            auto* grown = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(capacity), size));
            // On failed allocation nothing has changed and -1 is returned; callers must not write
            // to or commit a slot then.
            if (!grown) return -1;
            std::memcpy(grown, d.snapshots, static_cast<size_t>(d.snapshot_count) * size);
            std::free(d.snapshots);
            d.snapshots = grown;
            d.snapshot_capacity = capacity;
        } else {
            // At 1024 snapshots the oldest one is dropped.
            std::memmove(d.snapshots, d.snapshots + size, static_cast<size_t>(d.snapshot_count - 1) * size);
            // After dropping the oldest, the new slot lands at index 1023, the last one.
            d.snapshot_count--;
        }
    }
    // The new slot sits just past the counted snapshots; readers bounded by snapshot_count do not
    // see it until it is committed.
    uint8_t* slot = snapshot_at(d, d.snapshot_count);
    // Copying the previous state means that only the fields the event changes need to be written.
    if (d.snapshot_count > 0) std::memcpy(slot, snapshot_at(d, d.snapshot_count - 1), size);
    // Event numbers come from one counter shared by all devices, so they order events across
    // devices.
    int64_t number = device_table.next_event_number++;
    std::memcpy(slot + size - 8, &number, 8);
    return d.snapshot_count;
}

void device_commit_event(int32_t device) {
    std::lock_guard<std::recursive_mutex> guard(device_table.lock);
    // Must follow a successful device_begin_event on the same device; the lock is not held between
    // the two calls.
    device_table.devices[device].snapshot_count++;
}

float device_axis(int32_t device, int32_t snapshot, int32_t axis) {
    std::lock_guard<std::recursive_mutex> guard(device_table.lock);
    float v;
    // Axis n is at byte n * 4; indices are not checked here and must be within the device's
    // counts.
    std::memcpy(&v, snapshot_at(device_table.devices[device], snapshot) + axis * 4, 4);
    return v;
}

void device_set_axis(int32_t device, int32_t snapshot, int32_t axis, float value) {
    std::lock_guard<std::recursive_mutex> guard(device_table.lock);
    std::memcpy(snapshot_at(device_table.devices[device], snapshot) + axis * 4, &value, 4);
}

float device_wheel(int32_t device, int32_t snapshot, int32_t wheel) {
    std::lock_guard<std::recursive_mutex> guard(device_table.lock);
    DeviceRecord& d = device_table.devices[device];
    float v;
    // Wheels follow the axes; for the mouse, wheel 1 is at (2 + 1) * 4 = 12.
    std::memcpy(&v, snapshot_at(d, snapshot) + (d.axis_count + wheel) * 4, 4);
    return v;
}

void device_set_wheel(int32_t device, int32_t snapshot, int32_t wheel, float value) {
    std::lock_guard<std::recursive_mutex> guard(device_table.lock);
    DeviceRecord& d = device_table.devices[device];
    std::memcpy(snapshot_at(d, snapshot) + (d.axis_count + wheel) * 4, &value, 4);
}

uint8_t device_button(int32_t device, int32_t snapshot, int32_t button) {
    std::lock_guard<std::recursive_mutex> guard(device_table.lock);
    DeviceRecord& d = device_table.devices[device];
    // Buttons follow the axes and wheels, one byte each; for the mouse, button 2 is at (2 + 3) * 4
    // + 2 = 22.
    return snapshot_at(d, snapshot)[(d.axis_count + d.wheel_count) * 4 + button];
}

void device_set_button(int32_t device, int32_t snapshot, int32_t button, uint8_t value) {
    std::lock_guard<std::recursive_mutex> guard(device_table.lock);
    DeviceRecord& d = device_table.devices[device];
    snapshot_at(d, snapshot)[(d.axis_count + d.wheel_count) * 4 + button] = value;
}

int64_t device_event_number(int32_t device, int32_t snapshot) {
    std::lock_guard<std::recursive_mutex> guard(device_table.lock);
    DeviceRecord& d = device_table.devices[device];
    int64_t v;
    // The event number written by device_begin_event sits in the snapshot's last 8 bytes.
    std::memcpy(&v, snapshot_at(d, snapshot) + d.snapshot_size - 8, 8);
    return v;
}
