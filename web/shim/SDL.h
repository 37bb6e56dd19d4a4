#pragma once
// The page has no SDL: the audio device of platform/host/sinks.cpp never
// opens there (the page's host feeds its AudioWorklet itself), so these few
// declarations only let that file build and say why there is no device.
#include <cstdint>

using SDL_AudioDeviceID = std::uint32_t;
using SDL_AudioCallback = void (*)(void*, std::uint8_t*, int);
struct SDL_AudioSpec {
  int freq;
  std::uint16_t format;
  std::uint8_t channels;
  std::uint16_t samples;
  SDL_AudioCallback callback;
  void* userdata;
};
inline constexpr std::uint32_t SDL_INIT_AUDIO = 0x10;
inline constexpr std::uint16_t AUDIO_S16SYS = 0x8010;
inline int SDL_InitSubSystem(std::uint32_t) { return -1; }
inline void SDL_QuitSubSystem(std::uint32_t) {}
inline const char* SDL_GetError() { return "the page plays through its own audio worklet"; }
inline SDL_AudioDeviceID SDL_OpenAudioDevice(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int) {
  return 0;
}
inline void SDL_PauseAudioDevice(SDL_AudioDeviceID, int) {}
inline void SDL_CloseAudioDevice(SDL_AudioDeviceID) {}
