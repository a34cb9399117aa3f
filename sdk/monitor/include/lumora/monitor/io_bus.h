#pragma once

#include <memory>

#include "lumora/contract/logger.h"

namespace lumora::sdk {

enum class IOBusErrorCode : int { Success = 0 };

// A device bus that is opened, read, written and closed. Declared; nothing runs through it yet.
class IIOBus {
public:
    virtual ~IIOBus() = default;
    virtual IOBusErrorCode open() = 0;
    virtual IOBusErrorCode read() = 0;
    virtual IOBusErrorCode write() = 0;
    virtual IOBusErrorCode close() = 0;
};

// A USB HID device as such a bus; every operation does nothing and succeeds.
class HIDBus final : public IIOBus {
public:
    IOBusErrorCode open() override { return IOBusErrorCode::Success; }
    IOBusErrorCode read() override { return IOBusErrorCode::Success; }
    IOBusErrorCode write() override { return IOBusErrorCode::Success; }
    IOBusErrorCode close() override { return IOBusErrorCode::Success; }
    void initUsb() {}

    int _productID = 0;
    int _vendorID = 0;
    std::shared_ptr<ILogger> _logger;
};

}  // namespace lumora::sdk
