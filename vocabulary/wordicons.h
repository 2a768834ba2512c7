#pragma once

#include <QIcon>

// The icons of the word windows' buttons, drawn by the program.
enum class WordIcon { Previous, Next, OnlineDict, LocalDict, SaveWord, DeleteWord, Close };

// The icon drawn on a transparent square of `size` pixels.
QIcon MakeWordIcon(WordIcon kind, int size);
