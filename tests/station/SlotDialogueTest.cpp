// What a slot's tile shows of a workflow's messages: a tile has no OK to press and no port to
// choose, so the lines that ask for either say what the station does or what to check instead.
#include "station/SlotDialogue.h"

#include <gtest/gtest.h>

namespace {
struct TileCase {
    const char* Name;
    TMessage Message;
    std::vector<std::string> Lines;
};

class SlotTileLinesTest : public testing::TestWithParam<TileCase> {};
}   // namespace

TEST_P(SlotTileLinesTest, TheTileSaysWhatTheStationCanDo)
{
    TSlotView view;
    TSlotDialogue ui([&view](TSlotEvent, const std::function<void(TSlotView&)>& edit) { edit(view); });
    ui.ShowMessage(GetParam().Message);
    EXPECT_EQ(view.Lines, GetParam().Lines);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Messages, SlotTileLinesTest, testing::Values(
    TileCase{"SwitchOn", {TMessageId::SwitchBoardOn, "Попытка соединения!", "Включите табло и нажмите \"OK\"!", TBoxKind::Information},
             {"Плата не ответила на сброс: станция входит в программатор…"}},
    TileCase{"NoBoard", {TMessageId::NoBoard, "Попытка соединения!", "Не удалось соединиться с табло!\nПроверьте, что табло включено, кабель подключён и выбран порт slots/A3.", TBoxKind::Error},
             {"Не удалось соединиться с табло!", "Проверьте, что плата вставлена в гнездо до конца и на неё подано питание."}},
    TileCase{"OtherMessagesAsTheyAre", {TMessageId::ConnectionLost, "Сверка!", "Соединение потеряно!\nТабло осталось без рабочей программы: повторите запись программы.", TBoxKind::Error},
             {"Соединение потеряно!", "Табло осталось без рабочей программы: повторите запись программы."}}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on
