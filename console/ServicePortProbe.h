#pragma once
#include <QString>

// Why the service port cannot be listened on, found by trying it as the
// control does (TCP, every address, address reuse on): "端口N已被占用" when
// another program holds it, the system's reason otherwise, empty when the
// port can be listened on now. Used to say why a start of the service
// failed. Any thread.
QString ServicePortProblem(int port);
