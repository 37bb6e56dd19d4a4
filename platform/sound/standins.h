#pragma once
namespace pc::sound {
// Stand-ins for the outside programs of the driver batch file.
void sbmidchkMain();  // exit status 0 when a synthesizer can start, else 1
void sbmidiMain();    // loads the resident drivers; "/u" unloads them
void sb122oldMain();  // the same with the second driver's sound
}  // namespace pc::sound
