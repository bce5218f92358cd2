// The AES behind the archive reader's header cipher door
// (archive/header_cipher.h): encrypted block headers are decrypted with
// the key of the typed password and each header's own salt.
#pragma once

// Installs g_setupHeaderCipher. Called once by each program at start-up.
void InstallHeaderCipher();
