// Preprocessing-only front-end jobs for a Korvo triple.
#pragma once

namespace clang {
class CompilerInstance;
}

namespace korvo_clang {

// True when the instance's action only runs the preprocessor (-E, -Eonly,
// token dumps) for a language that a Korvo triple can preprocess: such a
// job generates no code.
bool isKorvoPreprocessing(clang::CompilerInstance &CI);

// Runs such an action of the instance for a Korvo triple; true on success.
bool runKorvoPreprocessor(clang::CompilerInstance &CI);

} // namespace korvo_clang
