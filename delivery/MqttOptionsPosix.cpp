/*
 * Reads the broker options file on POSIX after checking it. The file must exist, be a regular
 * file, belong to the effective user and give no permission to group or others. Only then is its
 * text handed to ParseMqttOptions.
 */
#include "delivery/MqttOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

TMaybeProblem ReadMqttOptions(const std::string& path, TMqttOptions& options)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // errno is saved at once, before later calls can change it; a missing file is told apart
        // from one that cannot be reached.
        int error = errno;
        return TProblem(error == ENOENT ? TProblemKind::Missing : TProblemKind::Unreadable,
                        std::strerror(error) +
                            std::string("; создайте файл настроек брокера (параметры mosquitto_pub по "
                                        "одному в строке: -h, -p, -u, -P ...) и выполните chmod 600 ") +
                            path);
    }
    if (!S_ISREG(st.st_mode)) return TProblem(TProblemKind::NotRegular, "это не файл");
    if (st.st_uid != geteuid())
        return TProblem(TProblemKind::NoPermission,
                        "файл с паролем принадлежит другому пользователю (uid " + std::to_string(st.st_uid) +
                            "), а станция работает от uid " + std::to_string(geteuid()) +
                            ": выполните chown на пользователя станции и chmod 600 " + path);
    // 077 covers every group and other bit: mode 0640 is refused, while 0600 and 0400 pass.
    if (st.st_mode & 077)
        return TProblem(TProblemKind::NoPermission,
                        "файл с паролем доступен не только владельцу; выполните chmod 600 " + path);
    std::ifstream in(path);
    if (!in) return TProblem(TProblemKind::Unreadable, std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    // Set before parsing, because ParseMqttOptions carries options.File over into the result it
    // takes.
    options.File = path;
    return ParseMqttOptions(text.str(), options);
}
