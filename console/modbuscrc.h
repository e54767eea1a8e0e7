#pragma once
#include <QByteArray>
#include <QByteArrayView>

// CRC-16/MODBUS of the bytes (reflected polynomial 0xA001, initial value
// 0xFFFF, no final exclusive-or), as the two bytes a Modbus frame ends
// with: the low byte first. Pure.
QByteArray CalcModbusCrc(QByteArrayView bytes);
