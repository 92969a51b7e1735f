// Windows: the COM ports Plug and Play reports present, walked with SetupAPI in one place for the
// port list (PortListWin32.cpp) and the station's watch of its slots: each port's name and its
// device, to be asked more of while the walk lasts.
#pragma once

#include <windows.h>

#include <setupapi.h>

#include <cfgmgr32.h>

#include <functional>
#include <string>
#include <vector>

using TComPortVisit = std::function<void(const std::wstring& name, HDEVINFO set, SP_DEVINFO_DATA& device)>;

// Calls `visit` for every present device of the Ports class whose port name is COMn (LPT ports
// share the class), in the order SetupAPI gives them.
void ForEachPresentComPort(const TComPortVisit& visit);

// A device node's instance id (USB\VID_0403&PID_6001\A700ABCD); empty when it cannot be read.
std::string InstanceIdOf(DEVINST node);
// A device node's location paths, in its order; none when it reports none.
std::vector<std::string> LocationPathsOf(DEVINST node);
