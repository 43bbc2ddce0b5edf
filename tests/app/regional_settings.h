// SPDX-License-Identifier: MIT
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <cwchar>

// The decimal symbol of the user's regional settings set to `symbol` for as long as the object
// lives. Tests that change it hold CTest's lock system_settings.
class RegionalDecimalSymbol {
  public:
    explicit RegionalDecimalSymbol(const wchar_t *symbol) {
        DWORD size = sizeof saved_;
        hadOne_ = RegGetValueW(HKEY_CURRENT_USER, kKey, L"sDecimal", RRF_RT_REG_SZ, nullptr, saved_,
                               &size) == ERROR_SUCCESS;
        set(symbol);
    }
    ~RegionalDecimalSymbol() {
        if (hadOne_)
            set(saved_);
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"sDecimal");
    }

  private:
    static constexpr const wchar_t *kKey = L"Control Panel\\International";
    static void set(const wchar_t *symbol) {
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"sDecimal", REG_SZ, symbol,
                        static_cast<DWORD>((wcslen(symbol) + 1) * sizeof(wchar_t)));
    }
    wchar_t saved_[8] = {};
    bool hadOne_ = false;
};
#endif
