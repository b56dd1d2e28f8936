#pragma once

class TdmDataBase;

// The shell's answer to what the database reports (TdmDataBase::Trouble): each trouble a message
// box as it happens, captioned as the program's notices are. The program and its tests install
// it on the database they make.
namespace TroubleBoxes {

void showTroublesOf(TdmDataBase* aDatabase);

} // namespace TroubleBoxes
