/*
 * Drives keyboards over scripted strings, pipes and a pseudo-terminal, with the test writing bytes
 * at the far end and polling them back as keys. Bytes are written before wait() is called, as it
 * would otherwise block. Closing a pipe's write end is what brings the end of input, after which
 * polls give Enter.
 */
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"

namespace platform {
namespace {

// 'P' is 50h, the scan code that ESC [ B decodes to.
const std::string kDown = std::string(1, '\0') + "P";

TEST(ScriptedKeyboard, GivesItsKeysOneByOneThenEnterForEver) {
  auto keyboard = make_scripted_keyboard("a\x1b[Bz");
  EXPECT_FALSE(keyboard->redirected());
  std::vector<std::string> keys;
  // Five polls for three keys: the three bytes of ESC [ B come as one, and the last two polls find
  // the string used up.
  for (int i = 0; i < 5; ++i) keys.push_back(keyboard->poll_key());
  EXPECT_EQ(keys, (std::vector<std::string>{"a", kDown, "z", "\r", "\r"}));
}

TEST(InputKeyboard, ReadsKeysFromAPipeWithoutBlockingAndEndsWithEnter) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto keyboard = make_keyboard(fds[0]);
  EXPECT_TRUE(keyboard->redirected());
  EXPECT_EQ(keyboard->poll_key(), "");  // nothing typed yet, writer still open

  ASSERT_EQ(::write(fds[1], "x\x1b[B\xc3\xa9", 6), 6);
  keyboard->wait();
  keyboard->discard_typeahead();  // keys from a pipe are never typeahead
  EXPECT_EQ(keyboard->poll_key(), "x");
  EXPECT_EQ(keyboard->poll_key(), kDown);
  EXPECT_EQ(keyboard->poll_key(), "\x82");
  // The six bytes are used up as 1 + 3 + 2, but the writer is still open, so this is no key yet
  // and not Enter.
  EXPECT_EQ(keyboard->poll_key(), "");

  ::close(fds[1]);
  keyboard->wait();  // returns at the end of input
  EXPECT_EQ(keyboard->poll_key(), "\r");
  EXPECT_EQ(keyboard->poll_key(), "\r");
  ::close(fds[0]);
}

TEST(InputKeyboard, LoneEscapeAtTheEndOfThePipeIsTheEscKey) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto keyboard = make_keyboard(fds[0]);
  ASSERT_EQ(::write(fds[1], "\x1b", 1), 1);
  // The write end is still open here, so the poll gives up after kSequenceWaitMs and decodes the
  // ESC as final.
  EXPECT_EQ(keyboard->poll_key(), "\x1b");  // its rest never comes
  ::close(fds[1]);
  EXPECT_EQ(keyboard->poll_key(), "\r");
  ::close(fds[0]);
}

TEST(Console, WaitForKeyReturnsTheNextKey) {
  Console console(make_null_display(), make_scripted_keyboard("q"));
  EXPECT_EQ(console.wait_for_key(), "q");
  EXPECT_EQ(console.wait_for_key(), "\r");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(InputKeyboard, TerminalIsRawWhileTheProgramRunsAndTheUsersAroundCommands) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  auto local_flags = [&] {
    termios settings{};
    ::tcgetattr(slave, &settings);
    return settings.c_lflag & (ECHO | ICANON | ISIG);
  };
  const tcflag_t user = local_flags();
  // The three flags must be set at the start, or finding them cleared later would prove nothing.
  ASSERT_EQ(user, tcflag_t(ECHO | ICANON | ISIG));
  {
    auto keyboard = make_keyboard(slave);
    EXPECT_FALSE(keyboard->redirected());
    EXPECT_EQ(local_flags(), 0u);  // no echo, no line editing, Ctrl+C is a byte
    // Written once raw mode is on: with ISIG set, the terminal would take 03h as its interrupt
    // character and not pass it on.
    ASSERT_EQ(::write(master, "\x03\r", 2), 2);
    keyboard->wait();
    EXPECT_EQ(keyboard->poll_key(), "\x03");
    EXPECT_EQ(keyboard->poll_key(), "\r");
    keyboard->suspend();
    EXPECT_EQ(local_flags(), user);
    keyboard->resume();
    EXPECT_EQ(local_flags(), 0u);
  }
  // resume() left the terminal raw, so it is the keyboard's destructor that put these flags back.
  EXPECT_EQ(local_flags(), user);
  ::close(master);
  ::close(slave);
}

}  // namespace
}  // namespace platform
