#pragma once
// What becomes of the typing in an inspector field once its value is committed. Return, leaving
// the field and the program's commits before it acts end it: the field shows the model's value. A
// save's commit leaves it going on as the user left it (text, cursor, selection and the field's
// own undo), the keys acting on it as before.

namespace vtl {

enum class TypingAfterCommit { Ends, GoesOn };

} // namespace vtl
