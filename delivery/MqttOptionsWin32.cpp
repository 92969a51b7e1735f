// Windows sends records through the hook only: the station refuses Mqtt= before it reads the file.
#include "delivery/MqttOptions.h"

TMaybeProblem ReadMqttOptions(const std::string&, TMqttOptions&)
{
    return TProblem(TProblemKind::Other, "эта сборка не отправляет записи по MQTT");
}
