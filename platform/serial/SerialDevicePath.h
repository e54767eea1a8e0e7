#pragma once
#include <QString>

// The device path behind a serial port name: "COMn" is the environment
// variable QUORI_COMn when set, otherwise /dev/ttyS(n-1); set to empty, the
// port has no device and the path is empty. Any other name (a path) is used
// as it is. Thread safe.
QString SerialDevicePath(const QString& portName);
