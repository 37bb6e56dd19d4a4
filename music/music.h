#pragma once
// The music module of `menu`: sound card settings, finding the resident MIDI
// drivers, loading and playing a MIDI file through them, error and card
// texts, the card's mixer. Procedures over the module's shared variables.
#include <array>
#include <cstdint>
#include <string>

#include "platform/dos/realmem.h"

namespace music {

// The sound settings record shared with the game's start-up, and the
// module's own state that callers may read.
extern std::int16_t sbmidiInt;
extern std::int16_t sbsimInt;
extern std::int16_t basePort;
extern std::int16_t irqLine;
extern std::int16_t dmaChannel;
extern std::int16_t highDmaChannel;
extern std::int16_t cardType;
extern std::int16_t midiPort;
extern std::int16_t mixerType;
extern std::int16_t soundError;
extern std::array<std::int16_t, 8> mixerBits;

// The music state, and the one register block of every interrupt call.
extern std::uint16_t musicSegment;  // DOS block of the loaded file, 0 = none
extern float musicStart;            // timer at the music's start, 0 = not playing
extern float pausedTime;            // music time at the pause, 0 = not paused
extern std::int32_t heapTaken;      // heap bytes given to DOS for the block
extern pc::RegisterBlock regs;

// Every variable of the module back to 0, as at a program start.
void resetModuleState();

void readSoundSettings(std::int16_t& basePort, std::int16_t& irqLine, std::int16_t& dmaChannel,
                       std::int16_t& highDmaChannel, std::int16_t& cardType, std::int16_t& midiPort);
void setCardType(std::int16_t type);

void detectDrivers(std::int16_t& sbmidiInt, std::int16_t& sbsimInt);
void getVector(std::int16_t number, std::int32_t& segment, std::int32_t& offset);

void loadMidiFile(std::string& name);  // extends the name in place
void playMusic();
void keepMusicPlaying();
std::int16_t musicDone();
void pauseMusic();
void resumeMusic();
void stopMusic();
float musicTime();
std::int16_t queryMidiDriver();

std::string errorText();
std::string mixerChipName();
std::string cardName(std::int16_t type);
std::int16_t readMixer(std::int16_t reg);
void writeMixer(std::int16_t reg, std::int16_t value);
void waitRetrace(std::int16_t count);

void getMasterVolume(std::int16_t& left, std::int16_t& right);
void setMasterVolume(std::int16_t left, std::int16_t right);
void getFmVolume(std::int16_t& left, std::int16_t& right);
void setFmVolume(std::int16_t left, std::int16_t right);
void getVoiceVolume(std::int16_t& left, std::int16_t& right);
void setVoiceVolume(std::int16_t left, std::int16_t right);
void getBass(std::int16_t& left, std::int16_t& right);
void setBass(std::int16_t left, std::int16_t right);
void getTreble(std::int16_t& left, std::int16_t& right);
void setTreble(std::int16_t left, std::int16_t right);

std::int16_t getBit(const std::int16_t& value, std::int16_t bit);
void setBit(std::int16_t& value, std::int16_t bit, std::int16_t on);
void toggleBit(std::int16_t& value, std::int16_t bit);

}  // namespace music
