#pragma once
#include <QString>

// The device path behind a serial port name: "COMn" is the environment
// variable QUORI_COMn when set (set to empty, the port has no device and
// the path is empty). Unset, COM2, COM3, ... are /dev/ttyS(n-1), while COM1
// has no device: on many servers the first serial port is the kernel's
// console, which no program here opens unless someone named it. Any other
// name (a path) is used as it is. Thread safe.
QString SerialDevicePath(const QString& portName);

// The port name as an operator reads it in a message: with the device
// behind it ("COM1 (/dev/ttyUSB0)"), or why it has none ("COM1 (no device:
// set QUORI_COM1)"); a path as it is.
QString SerialDeviceText(const QString& portName);
