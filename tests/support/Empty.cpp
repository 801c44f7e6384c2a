namespace zki {

// Keeps the support library non-empty.

}  // namespace zki
