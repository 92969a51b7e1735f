// The broker's options file of [Record] Mqtt=: the ready hook's own (mosquitto_pub's options, one
// "-option value" per line), so a factory's file serves both:
//   -h broker.factory.lan
//   -p 8883
//   --cafile /etc/ssl/certs/factory-ca.pem
//   --cert station.crt
//   --key station.key
//   -u station
//   -P secret
//   -i bench-2
// It holds a password: it must belong to the station's user and be readable by it only. A file
// that is missing, open to others or names no broker is refused: never a guess at localhost.
#pragma once

#include "util/Problem.h"

#include <string>

struct TMqttOptions {
    std::string File;
    std::string Host;
    int Port = 0;   // 0: 1883, 8883 with TLS
    std::string CaFile, CaPath, Cert, Key;
    std::string User, Password;
    std::string ClientId;   // empty: the library makes one
    bool Tls() const { return !CaFile.empty() || !CaPath.empty(); }
    int PortOrDefault() const { return Port ? Port : Tls() ? 8883 : 1883; }
};

// The file's text read into `options`: empty when taken; otherwise why not, naming the line.
TMaybeProblem ParseMqttOptions(const std::string& text, TMqttOptions& options);
// The file at `path`, its owner and mode checked first (Linux).
TMaybeProblem ReadMqttOptions(const std::string& path, TMqttOptions& options);
